export { AlertScreen as default } from '../../src/alerts';
