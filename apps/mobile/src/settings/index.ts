export { SettingsScreen } from './SettingsScreen';
export { ComputerAccessSection } from './ComputerAccessSection';
export * from './access';
export * from './settingsWording';
