export { RootLayout } from './RootLayout';
export { routeTitle, stackRoutes, type StackRoute } from './routes';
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
