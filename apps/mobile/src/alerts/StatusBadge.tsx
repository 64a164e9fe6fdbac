import { StyleSheet, Text, View } from 'react-native';

import { themedStyles, type Colors } from '@/ui';
import { statusLabel } from './wording';

type Tone = 'danger' | 'warning' | 'success';

function statusTone(type: string): Tone {
  if (type === 'failed') return 'danger';
  if (type === 'needs_input') return 'warning';
  return 'success';
}

/** The colour of an alert type. */
export function statusColor(type: string, colors: Colors): string {
  return colors[statusTone(type)];
}

const useToneStyles = themedStyles((c) => ({
  danger: { color: c.danger },
  warning: { color: c.warning },
  success: { color: c.success },
  dangerDot: { backgroundColor: c.danger },
  warningDot: { backgroundColor: c.warning },
  successDot: { backgroundColor: c.success },
}));

export type StatusBadgeProps = { type: string; size?: 'small' | 'large' };

export function StatusBadge({ type, size = 'small' }: StatusBadgeProps) {
  const t = useToneStyles();
  const tone = statusTone(type);
  const large = size === 'large';
  return (
    <View style={styles.row}>
      <View style={[large ? styles.dotLarge : styles.dot, t[`${tone}Dot`]]} />
      <Text style={[large ? styles.labelLarge : styles.label, t[tone]]}>{statusLabel(type)}</Text>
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
