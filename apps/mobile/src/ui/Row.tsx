import type { ReactNode } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import { a11y } from './a11y';
import { useColors } from './appearance';
import { focusInside } from './focus';

export type RowProps = {
  title: string;
  detail?: string;
  last?: boolean;
  accent?: boolean;
  onPress?: () => void;
  accessibilityHint?: string;
  /**
   * Its call is under way: it says so and takes no press, yet stays the element it was, so that the keyboard
   * focus the user left on it stays there (a disabled button would drop it).
   */
  busy?: boolean;
};

export function Row({
  title,
  detail,
  last = false,
  accent = false,
  onPress,
  accessibilityHint,
  busy = false,
}: RowProps) {
  const c = useColors();
  const box = [styles.box, !last && { borderBottomWidth: 1, borderBottomColor: c.border }];
  const lines: ReactNode = (
    <>
      <Text numberOfLines={1} style={[styles.title, { color: accent ? c.tint : c.text }]}>
        {title}
      </Text>
      {detail ? (
        <Text numberOfLines={1} style={[styles.detail, { color: c.secondary }]}>
          {detail}
        </Text>
      ) : null}
    </>
  );
  if (!onPress) {
    return (
      <View style={box} {...a11y({ hint: accessibilityHint })}>
        {lines}
      </View>
    );
  }
  return (
    <Pressable
      {...a11y({ role: 'button', hint: accessibilityHint, state: { busy } })}
      onPress={busy ? undefined : onPress}
      style={({ pressed }) => [box, focusInside, pressed && !busy && { backgroundColor: c.border }]}
    >
      {lines}
    </Pressable>
  );
}

const styles = StyleSheet.create({
  box: { paddingHorizontal: 16, paddingVertical: 12, gap: 2 },
  title: { fontSize: 17 },
  detail: { fontSize: 14 },
});
