export { HomeScreen as default } from '../src/alerts';
