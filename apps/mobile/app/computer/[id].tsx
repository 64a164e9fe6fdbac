export { ComputerPlaceholder as default } from '@/shell';
