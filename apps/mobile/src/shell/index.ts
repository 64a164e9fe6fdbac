export { RootLayout } from './RootLayout';
export { NotFound } from './NotFound';
export { routeTitle, stackRoutes, type StackRoute } from './routes';
