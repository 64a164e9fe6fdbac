// The alerts feature: its model, wording, list components and screens. The home screen that hosts the
// alert list lives in @/home, so this feature never reaches the checklist.
export * from './model';
export * from './wording';
export * from './filters';
export { BLOCKED_SCHEMES, claudeAppLink, openable, openSessionLink } from './links';
export { markSetupSeen, setupSeen } from './setupSeen';
export { StatusBadge, statusColor } from './StatusBadge';
export { AlertRow, type AlertRowProps, type HoverAction } from './AlertRow';
export { SwipeAction, type SwipeActionProps } from './SwipeAction';
export { AlertFilters, FilterChips, MachineFilter, ProjectFilter } from './AlertFilters';
export { AlertDetail, type AlertDetailProps } from './AlertDetail';
export { AlertList, type AlertListProps, type RowActions } from './AlertList';
export { AlertScreen } from './AlertScreen';
export { ArchiveScreen } from './ArchiveScreen';
export { useAlertWrites } from './useAlertWrites';
