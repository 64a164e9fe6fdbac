export { SetupScreen as default } from '../src/computers';
