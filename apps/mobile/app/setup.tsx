export { SetupScreen as default } from '@/computers';
