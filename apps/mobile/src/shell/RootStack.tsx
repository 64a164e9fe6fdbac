import { Stack } from 'expo-router';

import { useSession } from '@/session';

import { stackRoutes } from './routes';

// The desktop header: title 18/600 (the router's web default is weight 500); no animations anywhere.
export const stackScreenOptions = {
  animation: 'none',
  headerTitleStyle: { fontSize: 18, fontWeight: '600' },
} as const;

/**
 * The one screen stack. Nothing is drawn until the first session lookup settles; then the signed-in routes
 * exist only with a session and `sign-in` only without one, so the router sends an unavailable route to the
 * first available one and drops the screens of the other state when the session changes.
 */
export function RootStack() {
  const { session, isLoading } = useSession();
  if (isLoading) return null;
  const signedIn = session !== null;
  return (
    <Stack screenOptions={stackScreenOptions}>
      {stackRoutes.map((r) => (
        <Stack.Protected key={r.name} guard={r.signedIn === signedIn}>
          <Stack.Screen
            name={r.name}
            options={{
              title: r.title,
              presentation: r.presentation,
              headerShown: r.headerShown,
              headerLargeTitle: r.largeTitle,
            }}
          />
        </Stack.Protected>
      ))}
    </Stack>
  );
}
