export { ArchivePlaceholder as default } from '@/shell';
