export { ApproveScreen as default } from '../src/computers';
