export { ChecklistView as default } from '@/checklist';
