import { Stack } from 'expo-router';
import { Header, getHeaderTitle, type HeaderOptions } from 'expo-router/react-navigation';
import type { ReactElement } from 'react';
import { StyleSheet, View } from 'react-native';

import { useSession } from '@/session';

import { stackRoutes } from './routes';

type HeaderArgs = {
  options: HeaderOptions & { title?: string };
  route: { name: string };
  back?: { title: string | undefined; href: string | undefined };
};

/** The stack's own header, as the banner landmark of the page. */
function BannerHeader({ options, route, back }: HeaderArgs) {
  return (
    <View role="banner">
      <Header {...options} back={back} title={getHeaderTitle(options, route.name)} />
    </View>
  );
}

/** Each screen's content, as the main landmark of the page. */
function MainLandmark({ children }: { children: ReactElement }) {
  return (
    <View role="main" style={styles.main}>
      {children}
    </View>
  );
}

// The desktop header: title 18/600 (the router's web default is weight 500); no animations anywhere.
export const stackScreenOptions = {
  animation: 'none',
  headerTitleStyle: { fontSize: 18, fontWeight: '600' },
  header: (args: HeaderArgs) => <BannerHeader {...args} />,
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
    <Stack screenOptions={stackScreenOptions} screenLayout={MainLandmark}>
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

const styles = StyleSheet.create({ main: { flex: 1 } });
