export { NewSessionPlaceholder as default } from '@/shell';
