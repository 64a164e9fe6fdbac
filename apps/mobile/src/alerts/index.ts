// The alerts feature: its model, wording, list components and screens.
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
export { ComputersBar, ViewSwitch } from './HomeBars';
export { HomeScreen } from './HomeScreen';
export { AlertScreen } from './AlertScreen';
export { ArchiveScreen } from './ArchiveScreen';
