// The bar that floats over a checklist screen after each change, with Undo, Redo and Dismiss.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import { useSafeAreaInsets } from 'react-native-safe-area-context';

import { onUserEnd } from '@/session/userScope';
import { announce, pageWidth, useColors } from '@/ui';

import { barState, hideUndoBar, newestUndo, type BarState, type UndoEntry } from './undo';
import { useUndoBar } from './useUndo';

// The bar state last read out.
let said: BarState | null = null;
onUserEnd(() => (said = null));

/**
 * Keeps the keyboard focus off the page's body when the bar's focused button goes (Undo with nothing left
 * below, or the whole bar): it goes back where it came from into the bar, or else to a button still there.
 */
function useFocusKept() {
  const ref = useRef<View>(null);
  const kept = useRef<{ inside: boolean; from: HTMLElement | null }>({ inside: false, from: null });
  useEffect(() => {
    const node = ref.current as unknown as HTMLElement | null;
    if (typeof document === 'undefined' || !node?.addEventListener) return;
    const onIn = (e: FocusEvent) => {
      const from = e.relatedTarget;
      if (from instanceof HTMLElement && !node.contains(from)) kept.current.from = from;
      kept.current.inside = true;
    };
    const onOut = (e: FocusEvent) => {
      // A button taken out of the page blurs with nothing next; that is the case to mend.
      if (e.relatedTarget !== null && !node.contains(e.relatedTarget as Node)) kept.current.inside = false;
    };
    node.addEventListener('focusin', onIn);
    node.addEventListener('focusout', onOut);
    return () => {
      node.removeEventListener('focusin', onIn);
      node.removeEventListener('focusout', onOut);
    };
  });
  useLayoutEffect(() => {
    if (typeof document === 'undefined' || !kept.current.inside) return;
    const now = document.activeElement;
    if (now && now !== document.body && now.isConnected) return;
    kept.current.inside = false;
    const node = ref.current as unknown as HTMLElement | null;
    const from = kept.current.from;
    const target = from?.isConnected ? from : node?.querySelector?.<HTMLElement>('[role="button"]');
    target?.focus();
  });
  return ref;
}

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
  const focusRef = useFocusKept();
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
      <View ref={focusRef} style={[pageWidth, styles.row, { backgroundColor: c.text }]}>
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
