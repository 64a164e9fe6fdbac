// The alerts feature: its model, wording, list components and screens.
export * from './model';
export * from './wording';
export * from './filters';
export { BLOCKED_SCHEMES, claudeAppLink, openable, openSessionLink } from './links';
export { markSetupSeen, setupSeen } from './setupSeen';
