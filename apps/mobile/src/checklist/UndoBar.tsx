// The bar that floats over a checklist screen after each change, with Undo, Redo and Dismiss.
import { Pressable, StyleSheet, Text, View } from 'react-native';
import { useSafeAreaInsets } from 'react-native-safe-area-context';

import { pageWidth, useColors } from '@/ui';

import { hideUndoBar } from './undo';
import { useUndoBar } from './useUndo';

export function UndoBar({ bottom = 0, onUndo, onRedo }: { bottom?: number; onUndo: () => void; onRedo: () => void }) {
  const c = useColors();
  const bar = useUndoBar();
  const insets = useSafeAreaInsets();
  if (!bar) return null;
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
      <View accessibilityLiveRegion="polite" style={[pageWidth, styles.row, { backgroundColor: c.text }]}>
        <Text numberOfLines={2} style={[styles.label, { color: c.background }]}>
          {bar.undone ? `Undone: ${bar.entry.label}` : bar.entry.label}
        </Text>
        {bar.canUndo && button('Undo', onUndo)}
        {bar.undone && bar.canRedo && button('Redo', onRedo)}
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
