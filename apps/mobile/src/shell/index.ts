export { RootLayout } from './RootLayout';
export { routeTitle, stackRoutes, type StackRoute } from './routes';
export { AlertPlaceholder, ArchivePlaceholder, IndexPlaceholder, ItemPlaceholder } from './placeholders';
