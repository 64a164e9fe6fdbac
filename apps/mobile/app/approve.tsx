export { ApprovePlaceholder as default } from '@/shell';
