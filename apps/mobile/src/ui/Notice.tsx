import { Children, useEffect, type ReactNode } from 'react';
import { StyleSheet, Text, View } from 'react-native';

import { announce } from './announce';
import { useColors } from './appearance';

export type NoticeProps = { children?: ReactNode; tone?: 'info' | 'error' };

/** The words of a notice's text children. */
const wordsOf = (children: ReactNode) =>
  Children.toArray(children)
    .filter((child) => typeof child === 'string' || typeof child === 'number')
    .join('');

export function Notice({ children, tone = 'info' }: NoticeProps) {
  const c = useColors();
  const error = tone === 'error';
  // An error is said once when it shows or its words change, through the page's one live region.
  const said = error ? wordsOf(children) : '';
  useEffect(() => {
    if (said) announce(said);
  }, [said]);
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
