import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';
import { Gesture, GestureDetector } from 'react-native-gesture-handler';

import { clipsFocus, themedStyles } from '@/ui';

const BUTTON_WIDTH = 96;
const SPACE = 8;
const OPEN = BUTTON_WIDTH + SPACE;
/** The row moves at the pointer's speed divided by this. */
const FRICTION = 2;
/** Row travel past which a release leaves the row open (or, from open, closes it). */
const THRESHOLD = 60;
/** Pointer travel before the row starts to follow, so a press or a scroll stays one. */
const DRAG_SLOP = 10;
/** A fling adds this many seconds of its speed to where the row is let go. */
const TOSS = 0.05;
const SETTLE_MS = 200;

export type SwipeActionProps = {
  label: string;
  tone: 'archive' | 'restore';
  onAction: () => void;
  children: ReactNode;
};

const useButtonStyles = themedStyles((c) => ({
  archive: { backgroundColor: c.warning },
  archiveText: { color: c.warningText },
  restore: { backgroundColor: c.tint },
  restoreText: { color: c.tintText },
}));

function ActionButton({
  label,
  tone,
  onPress,
}: {
  label: string;
  tone: SwipeActionProps['tone'];
  onPress: () => void;
}) {
  const t = useButtonStyles();
  return (
    <View style={styles.slot}>
      <Pressable
        accessibilityRole="button"
        accessibilityLabel={label}
        onPress={onPress}
        style={[styles.button, t[tone]]}
      >
        <Text style={[styles.label, t[`${tone}Text`]]}>{label}</Text>
      </Pressable>
    </View>
  );
}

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

/** Where a release leaves the row: open or at rest, from where the drag started and how far it went. */
export function releasedAt(from: number, translationX: number, velocityX: number): number {
  const travel = (translationX + TOSS * velocityX) / FRICTION;
  if (from === 0) return travel < -THRESHOLD ? -OPEN : 0;
  return travel < THRESHOLD ? -OPEN : 0;
}

/**
 * A row that, dragged to the left, reveals one action button; the swipe alone never runs the action.
 * Lists hold many rows, so a row at rest is two plain views: the row moves by its own style while
 * dragged, and the button is drawn only while the row is off its place (so at rest nothing unseen can be
 * focused or pressed).
 */
export function SwipeAction({ label, tone, onAction, children }: SwipeActionProps) {
  const guard = useClickAfterDragGuard();
  const row = useRef<View>(null);
  const at = useRef(0);
  const from = useRef(0);
  const [moved, setMovedState] = useState(false);
  const [open, setOpen] = useState(false);
  const drawn = useRef(false);
  const setMoved = useCallback((on: boolean) => {
    drawn.current = on;
    setMovedState(on);
  }, []);
  const settled = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(settled.current), []);

  const place = useCallback((x: number, slide: boolean) => {
    at.current = x;
    const style = (row.current as unknown as HTMLElement | null)?.style;
    if (!style) return;
    style.transition = slide ? `transform ${SETTLE_MS}ms ease-out` : '';
    style.transform = `translateX(${x}px)`;
  }, []);

  // The row slides open or back. Open, it takes presses for itself (below) only once at rest: taken from
  // its content while the drag's pointer capture is just ending, the content would keep its hover. Back
  // in its place, the button goes.
  const settle = useCallback(
    (to: number) => {
      place(to, true);
      clearTimeout(settled.current);
      if (to === 0) setOpen(false);
      settled.current = setTimeout(() => {
        if (at.current !== to) return;
        if (to === 0) setMoved(false);
        else setOpen(true);
      }, SETTLE_MS);
    },
    [place, setMoved],
  );

  const pan = useMemo(
    () =>
      Gesture.Pan()
        .runOnJS(true)
        .activeOffsetX([-DRAG_SLOP, DRAG_SLOP])
        .onStart(() => {
          clearTimeout(settled.current);
          from.current = at.current;
        })
        .onUpdate((e) => {
          const x = Math.min(0, Math.max(-OPEN, from.current + e.translationX / FRICTION));
          if (x !== 0 && !drawn.current) setMoved(true);
          place(x, false);
        })
        .onEnd((e) => settle(releasedAt(from.current, e.translationX, e.velocityX))),
    [place, settle, setMoved],
  );

  return (
    <GestureDetector gesture={pan} touchAction="pan-y">
      <View ref={guard} style={styles.container} {...clipsFocus}>
        {moved ? (
          <ActionButton
            label={label}
            tone={tone}
            onPress={() => {
              settle(0);
              onAction();
            }}
          />
        ) : null}
        {/* While open, a press on the row closes it instead of pressing what is on it. */}
        <View
          ref={row}
          pointerEvents={open ? 'box-only' : 'auto'}
          onStartShouldSetResponder={() => open}
          onResponderRelease={() => settle(0)}
        >
          {children}
        </View>
      </View>
    </GestureDetector>
  );
}

const styles = StyleSheet.create({
  container: { overflow: 'hidden' },
  slot: { position: 'absolute', top: 0, bottom: 0, right: 0, width: OPEN, paddingLeft: SPACE },
  button: { flex: 1, borderRadius: 14, alignItems: 'center', justifyContent: 'center' },
  label: { fontSize: 15, fontWeight: '600' },
});
