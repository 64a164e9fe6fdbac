import { NavigationContext } from 'expo-router/react-navigation';
import { Children, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { StyleSheet, Text, View } from 'react-native';

import { announce } from './announce';
import { useColors } from './appearance';

export type NoticeProps = { children?: ReactNode; tone?: 'info' | 'error' };

/** The words of a notice's text children. */
const wordsOf = (children: ReactNode) =>
  Children.toArray(children)
    .filter((child) => typeof child === 'string' || typeof child === 'number')
    .join('');

/** Whether the screen holding the caller is the one in front (true outside a navigator). */
function useScreenInFront(): boolean {
  const navigation = useContext(NavigationContext);
  const [front, setFront] = useState(() => navigation?.isFocused() ?? true);
  useEffect(() => {
    if (!navigation) return;
    setFront(navigation.isFocused());
    const offFocus = navigation.addListener('focus', () => setFront(true));
    const offBlur = navigation.addListener('blur', () => setFront(false));
    return () => {
      offFocus();
      offBlur();
    };
  }, [navigation]);
  return front;
}

export function Notice({ children, tone = 'info' }: NoticeProps) {
  const c = useColors();
  const error = tone === 'error';
  // An error is said once, through the page's one live region: when it shows or its words change, or, for
  // a screen beneath another, when that screen comes to the front.
  const words = error ? wordsOf(children) : '';
  const front = useScreenInFront();
  const said = useRef('');
  useEffect(() => {
    if (!words || !front || said.current === words) return;
    said.current = words;
    announce(words);
  }, [words, front]);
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
