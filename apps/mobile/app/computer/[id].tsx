export { ComputerScreen as default } from '@/computers';
