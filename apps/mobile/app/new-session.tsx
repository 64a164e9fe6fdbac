export { NewSessionScreen as default } from '@/computers';
