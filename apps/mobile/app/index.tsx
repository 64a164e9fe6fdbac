export { HomeScreen as default } from '@/alerts';
