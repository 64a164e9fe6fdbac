export { ChecklistView, type ChecklistViewProps } from './ChecklistView';
