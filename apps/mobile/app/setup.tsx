export { SetupPlaceholder as default } from '@/shell';
