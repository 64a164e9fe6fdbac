export { ItemPlaceholder as default } from '@/shell';
