import type { ReactNode } from 'react';
import { type StyleProp, StyleSheet, Text, View, type ViewStyle } from 'react-native';

import { useColors } from './appearance';
import { clipsFocus } from './focus';

export type SectionProps = { title?: string; children?: ReactNode; style?: StyleProp<ViewStyle> };

export function Section({ title, children, style }: SectionProps) {
  const c = useColors();
  return (
    <View style={[styles.column, style]}>
      {title ? <Text style={[styles.title, { color: c.secondary }]}>{title.toUpperCase()}</Text> : null}
      <View style={[styles.body, { backgroundColor: c.card }]} {...clipsFocus}>
        {children}
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  column: { gap: 6 },
  title: { fontSize: 13, marginLeft: 16 },
  body: { borderRadius: 12, overflow: 'hidden' },
});
