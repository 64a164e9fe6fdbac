// The bar that floats over a checklist screen after each change, with Undo, Redo and Dismiss.
import { useEffect } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import { useSafeAreaInsets } from 'react-native-safe-area-context';

import { onUserEnd } from '@/session/userScope';
import { announce, pageWidth, useColors } from '@/ui';

import { barState, hideUndoBar, newestUndo, type BarState, type UndoEntry } from './undo';
import { useUndoBar } from './useUndo';

// The bar state last read out.
let said: BarState | null = null;
onUserEnd(() => (said = null));

type BarProps = {
  bottom?: number;
  /** Each gets the entry its button names, the only one it may act on. */
  onUndo: (entry: UndoEntry) => void;
  onRedo: (entry: UndoEntry) => void;
};

export function UndoBar({ bottom = 0, onUndo, onRedo }: BarProps) {
  const c = useColors();
  const bar = useUndoBar();
  const insets = useSafeAreaInsets();
  const state = barState();
  const text = bar ? (bar.undone ? `Undone: ${bar.entry.label}` : bar.entry.label) : null;
  // Each change of the bar is read out once through the page's live region, however many screens (each with
  // a bar) are mounted; a bar shown again on another screen is not read again.
  useEffect(() => {
    if (text === null || state === said) return;
    said = state;
    if (!(bar?.entry.kind === 'action' && bar.entry.announced && !bar.undone)) announce(text);
  }, [state, text, bar]);
  if (!bar) return null;
  // After an undo the bar names the step undone, and Undo goes on to the one below it.
  const undoable = bar.undone ? newestUndo() : bar.entry;
  const button = (label: string, onPress: () => void, a11y?: string, dim = false) => (
    <Pressable
      accessibilityRole="button"
      accessibilityLabel={a11y ?? label}
      hitSlop={10}
      onPress={onPress}
      style={styles.button}
    >
      <Text style={[styles.buttonText, { color: c.background, opacity: dim ? 0.7 : 1 }]}>{label}</Text>
    </Pressable>
  );
  return (
    <View pointerEvents="box-none" style={[styles.layer, { bottom: Math.max(bottom, insets.bottom) + 12 }]}>
      <View style={[pageWidth, styles.row, { backgroundColor: c.text }]}>
        <Text numberOfLines={2} style={[styles.label, { color: c.background }]}>
          {text}
        </Text>
        {undoable && button('Undo', () => onUndo(undoable))}
        {bar.undone && bar.canRedo && button('Redo', () => onRedo(bar.entry))}
        {button('\u2715', hideUndoBar, 'Dismiss', true)}
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  layer: { position: 'absolute', left: 16, right: 16 },
  row: {
    flexDirection: 'row',
    alignItems: 'center',
    borderRadius: 12,
    paddingLeft: 16,
    paddingRight: 6,
    gap: 4,
  },
  label: { flex: 1, fontSize: 15, paddingVertical: 14 },
  button: { paddingHorizontal: 10, paddingVertical: 12 },
  buttonText: { fontSize: 15, fontWeight: '700' },
});
