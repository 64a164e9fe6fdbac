export { RootLayout } from './RootLayout';
export { RootStack, stackScreenOptions } from './RootStack';
export { routeTitle, stackRoutes, type StackRoute } from './routes';
export { Placeholder } from './Placeholder';
export {
  AlertPlaceholder,
  ApprovePlaceholder,
  ArchivePlaceholder,
  ComputerPlaceholder,
  IndexPlaceholder,
  ItemPlaceholder,
  NewSessionPlaceholder,
  SettingsPlaceholder,
  SetupPlaceholder,
} from './placeholders';
