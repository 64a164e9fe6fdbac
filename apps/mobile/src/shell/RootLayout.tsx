// The root layout: appearance, navigation theme, session and the one screen stack.
import { ThemeProvider } from 'expo-router';
import { StyleSheet } from 'react-native';
import { GestureHandlerRootView } from 'react-native-gesture-handler';

import { startLive } from '@/live';
import { SessionProvider } from '@/session';
import { applyAppearance, navigationTheme, useFocusRing, useScheme } from '@/ui';

import { RootStack } from './RootStack';

// Before the first screen: the stored appearance applies at once, and the live module hears every
// write and sign-in from the start.
applyAppearance();
startLive();

export function RootLayout() {
  const scheme = useScheme();
  useFocusRing();
  return (
    <GestureHandlerRootView style={styles.root}>
      <ThemeProvider value={navigationTheme(scheme)}>
        <SessionProvider>
          <RootStack />
        </SessionProvider>
      </ThemeProvider>
    </GestureHandlerRootView>
  );
}

const styles = StyleSheet.create({ root: { flex: 1 } });
