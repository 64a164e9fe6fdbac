// Stand-in body for screens not written yet: the route's title, centred.
import { StyleSheet, Text, View } from 'react-native';

import { useColors } from '@/ui';

import { routeTitle } from './routes';

export function Placeholder({ route }: { route: string }) {
  const c = useColors();
  return (
    <View style={[styles.root, { backgroundColor: c.background }]}>
      <Text style={[styles.title, { color: c.secondary }]}>{routeTitle(route) ?? route}</Text>
    </View>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1, alignItems: 'center', justifyContent: 'center' },
  title: { fontSize: 18, fontWeight: '600' },
});
