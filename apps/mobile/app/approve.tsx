export { ApproveScreen as default } from '@/computers';
