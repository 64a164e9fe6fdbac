import { Stack } from 'expo-router';

import { stackRoutes } from '../src/shell/routes';

export default function RootLayout() {
  return (
    <Stack screenOptions={{ animation: 'none' }}>
      {stackRoutes.map((r) => (
        <Stack.Screen
          key={r.name}
          name={r.name}
          options={{
            title: r.title,
            presentation: r.presentation,
            headerShown: r.headerShown,
            headerLargeTitle: r.largeTitle,
          }}
        />
      ))}
    </Stack>
  );
}
