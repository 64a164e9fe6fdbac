export { RootLayout } from './RootLayout';
export { routeTitle, stackRoutes, type StackRoute } from './routes';
export {
  AlertPlaceholder,
  ApprovePlaceholder,
  ArchivePlaceholder,
  ComputerPlaceholder,
  NewSessionPlaceholder,
  SettingsPlaceholder,
  SetupPlaceholder,
} from './placeholders';
