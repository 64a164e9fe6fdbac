export { ComputerScreen as default } from '../../src/computers';
