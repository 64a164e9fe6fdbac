export { NewSessionScreen as default } from '../src/computers';
