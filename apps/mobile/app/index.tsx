export { IndexPlaceholder as default } from '@/shell';
