import type { ReactNode } from 'react';
import { StyleSheet, Text, View } from 'react-native';

import { useColors } from './appearance';

export type NoticeProps = { children?: ReactNode; tone?: 'info' | 'error' };

export function Notice({ children, tone = 'info' }: NoticeProps) {
  const c = useColors();
  const error = tone === 'error';
  return (
    <View style={[styles.box, { backgroundColor: error ? c.noticeBackground : c.card }]}>
      <Text style={[styles.text, { color: error ? c.warning : c.secondary }]}>{children}</Text>
    </View>
  );
}

const styles = StyleSheet.create({
  box: { borderRadius: 12, padding: 14 },
  text: { fontSize: 15, lineHeight: 20 },
});
