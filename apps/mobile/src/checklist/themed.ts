// The checklist's rows import the kit's helper from here.
export { themedStyles } from '@/ui';
