import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import ReanimatedSwipeable, { type SwipeableMethods } from 'react-native-gesture-handler/ReanimatedSwipeable';
import Animated, { type SharedValue, runOnJS, useAnimatedReaction, useAnimatedStyle } from 'react-native-reanimated';

import { clipsFocus, useColors } from '@/ui';

const BUTTON_WIDTH = 96;
const SPACE = 8;

export type SwipeActionProps = {
  label: string;
  tone: 'archive' | 'restore';
  onAction: () => void;
  children: ReactNode;
};

function ActionButton({
  label,
  tone,
  onAction,
  translation,
  methods,
}: Omit<SwipeActionProps, 'children'> & { translation: SharedValue<number>; methods: SwipeableMethods }) {
  const c = useColors();
  // Hidden at rest, so a row with rounded corners shows nothing behind it; and then also out of the tab
  // order and hidden from assistive technology, so that nothing unseen can be pressed.
  const shown = useAnimatedStyle(() => ({ opacity: translation.value === 0 ? 0 : 1 }));
  const [open, setOpen] = useState(false);
  useAnimatedReaction(
    () => translation.value !== 0,
    (moved, was) => {
      if (moved !== was) runOnJS(setOpen)(moved);
    },
  );
  const restore = tone === 'restore';
  return (
    <Animated.View style={[styles.slot, shown]} aria-hidden={!open}>
      <Pressable
        accessibilityRole="button"
        accessibilityLabel={label}
        tabIndex={open ? 0 : -1}
        onPress={() => {
          methods.close();
          onAction();
        }}
        style={[styles.button, { backgroundColor: restore ? c.tint : c.warning }]}
      >
        <Text style={[styles.label, { color: restore ? c.tintText : c.warningText }]}>{label}</Text>
      </Pressable>
    </Animated.View>
  );
}

const DRAG_SLOP = 10;

/**
 * Swallows the click that ends a drag, so the row under the pointer is not pressed as well. The browser
 * sends that click to the row whatever the gesture did, so the distance the pointer travelled decides.
 */
function useClickAfterDragGuard() {
  const ref = useRef<View>(null);
  useEffect(() => {
    const node = ref.current as unknown as HTMLElement | null;
    if (!node || typeof node.addEventListener !== 'function') return;
    let start: { x: number; y: number } | null = null;
    const down = (e: PointerEvent) => {
      start = { x: e.clientX, y: e.clientY };
    };
    const click = (e: MouseEvent) => {
      if (start && Math.hypot(e.clientX - start.x, e.clientY - start.y) > DRAG_SLOP) {
        e.stopPropagation();
        e.preventDefault();
      }
      start = null;
    };
    node.addEventListener('pointerdown', down, true);
    node.addEventListener('click', click, true);
    return () => {
      node.removeEventListener('pointerdown', down, true);
      node.removeEventListener('click', click, true);
    };
  }, []);
  return ref;
}

/** A row that, dragged to the left, reveals one action button; the swipe alone never runs the action. */
export function SwipeAction({ label, tone, onAction, children }: SwipeActionProps) {
  const guard = useClickAfterDragGuard();
  return (
    <ReanimatedSwipeable
      friction={2}
      rightThreshold={60}
      overshootRight={false}
      renderRightActions={(_progress, translation, methods) => (
        <ActionButton label={label} tone={tone} onAction={onAction} translation={translation} methods={methods} />
      )}
    >
      <View ref={guard} {...clipsFocus}>
        {children}
      </View>
    </ReanimatedSwipeable>
  );
}

const styles = StyleSheet.create({
  slot: { width: BUTTON_WIDTH + SPACE, paddingLeft: SPACE },
  button: { flex: 1, borderRadius: 14, alignItems: 'center', justifyContent: 'center' },
  label: { fontSize: 15, fontWeight: '600' },
});
