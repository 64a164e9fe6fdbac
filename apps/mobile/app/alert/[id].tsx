export { AlertPlaceholder as default } from '@/shell';
