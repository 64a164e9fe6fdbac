import { StyleSheet, Text, View } from 'react-native';

import { useColors, type Colors } from '@/ui';
import { statusLabel } from './wording';

/** The colour of an alert type. */
export function statusColor(type: string, colors: Colors): string {
  if (type === 'failed') return colors.danger;
  if (type === 'needs_input') return colors.warning;
  return colors.success;
}

export type StatusBadgeProps = { type: string; size?: 'small' | 'large' };

export function StatusBadge({ type, size = 'small' }: StatusBadgeProps) {
  const colour = statusColor(type, useColors());
  const large = size === 'large';
  return (
    <View style={styles.row}>
      <View style={[large ? styles.dotLarge : styles.dot, { backgroundColor: colour }]} />
      <Text style={[large ? styles.labelLarge : styles.label, { color: colour }]}>{statusLabel(type)}</Text>
    </View>
  );
}

const styles = StyleSheet.create({
  row: { flexDirection: 'row', alignItems: 'center', gap: 6 },
  dot: { width: 8, height: 8, borderRadius: 4 },
  dotLarge: { width: 10, height: 10, borderRadius: 5 },
  label: { fontSize: 14, fontWeight: '600' },
  labelLarge: { fontSize: 15, fontWeight: '600' },
});
