export { ItemScreen as default } from '@/checklist';
