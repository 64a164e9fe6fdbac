import { ThemeProvider } from 'expo-router';
import { StyleSheet } from 'react-native';
import { GestureHandlerRootView } from 'react-native-gesture-handler';

import { SessionProvider } from '../src/session';
import { RootStack } from '../src/shell/RootStack';
import { applyAppearance, navigationTheme, useFocusRing, useScheme } from '../src/ui';

applyAppearance();

export default function RootLayout() {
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
