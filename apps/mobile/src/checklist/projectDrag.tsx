// Drag to reorder: the project groups of the checklist and the open items inside one project. Offsets and
// speeds are animation values written by the gesture and frame callbacks and read by per-frame styles, so
// the dragged entry follows the pointer without re-rendering the screen; only the start and end of a drag,
// the move itself and an item's target pill come back to React. Each entry also moves by one place from the
// keyboard (Alt+ArrowUp, Alt+ArrowDown) and through accessibility actions, reporting the same move a drop does.
// The positions a drag lands over come from the list's owner, which measures its entries (`layoutsOf`).
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
  type Ref,
} from 'react';
import {
  Platform,
  StyleSheet,
  Text,
  View,
  type AccessibilityActionEvent,
  type TextStyle,
  type ViewStyle,
} from 'react-native';
import { Gesture, GestureDetector, ScrollView as GestureScrollView } from 'react-native-gesture-handler';
import Animated, {
  measure,
  runOnJS,
  scrollTo,
  useAnimatedReaction,
  useAnimatedRef,
  useAnimatedStyle,
  useFrameCallback,
  useScrollOffset,
  useSharedValue,
  withTiming,
  type AnimatedRef,
  type FrameInfo,
  type SharedValue,
} from 'react-native-reanimated';

import { a11y, announce, focusInside, themedStyles, useColors } from '@/ui';

import {
  edgeSpeed,
  keyMove,
  landingOffset,
  moveShortcuts,
  movesOf,
  neighbourShift,
  targetIndex,
  type Layouts,
  type MoveKey,
} from './dragMath';

export { EDGE, MAX_SPEED, edgeSpeed, keyMove, moveShortcuts, movesOf, targetIndex } from './dragMath';

const PROJECT_GAP = 16;
const ITEM_GAP = 0;
const LIFTED_SCALE = 1.02;
const RETURN_MS = 150;
const LANDING_MS = 120;
const SHIFT_MS = 150;
const FRAME_MS = 16.67;

/** The scroll view the lists sit in: the gesture library's scroll view, animatable. */
export const DragScrollView = Animated.createAnimatedComponent(GestureScrollView);

/** One per scroll view, shared by every list inside it. */
export interface ScrollState {
  // The scroll view's own ref type is the library's; any host component will do here.
  scrollRef: AnimatedRef<Animated.ScrollView>;
  scrollY: SharedValue<number>;
  minScrollY: SharedValue<number>;
  band: SharedValue<{ top: number; bottom: number }>;
  contentH: SharedValue<number>;
}

/** One per list of entries. */
export interface DragState {
  from: SharedValue<number>;
  to: SharedValue<number>;
  dy: SharedValue<number>;
  layouts: SharedValue<Layouts>;
  startScroll: SharedValue<number>;
  moved: SharedValue<number>;
  /** Where the pointer went down; one drag at a time per list. */
  pressY: SharedValue<number>;
  speed: SharedValue<number>;
  count: SharedValue<number>;
  gap: number;
  list: ScrollState;
  /**
   * The entries' positions by index ({ y, h } in any one frame of the scrolled content); the list's owner
   * sets it. Taken when a drag starts and again, through `refreshLayouts`, when entries mount meanwhile.
   */
  layoutsOf: { current: () => Layouts };
  /** Whether the pointer holds an entry of this list. */
  held: { current: boolean };
  /** Starts and stops the list's automatic scrolling. */
  scrolling: { setActive: (on: boolean) => void };
}

function useDragState(list: ScrollState, key: string, count: number, gap: number): DragState {
  const from = useSharedValue(-1);
  const to = useSharedValue(-1);
  const dy = useSharedValue(0);
  const layouts = useSharedValue<Layouts>({});
  const startScroll = useSharedValue(0);
  const moved = useSharedValue(0);
  const pressY = useSharedValue(0);
  const speed = useSharedValue(0);
  const countValue = useSharedValue(count);
  const layoutsOf = useRef(noLayouts);
  const held = useRef(false);

  // One callback for the list's life: a new one would be registered again at every render, and a
  // render during a drag (rows mounting as the list scrolls) could leave the scrolling stopped.
  const scroll = useCallback(
    (frame: FrameInfo) => {
      'worklet';
      if (from.value < 0 || speed.value === 0) return;
      const step = (speed.value * (frame.timeSincePreviousFrame ?? 16)) / FRAME_MS;
      const { top, bottom } = list.band.value;
      const max = Math.max(list.minScrollY.value, list.contentH.value - (bottom - top) - list.minScrollY.value);
      const y = Math.min(Math.max(list.scrollY.value + step, list.minScrollY.value), max);
      if (y === list.scrollY.value) return;
      scrollTo(list.scrollRef, 0, y, false);
      list.scrollY.value = y;
      dy.value = moved.value + y - startScroll.value;
      to.value = targetIndex(layouts.value, from.value, dy.value, countValue.value);
    },
    [from, speed, list, dy, moved, startScroll, to, layouts, countValue],
  );
  const scrolling = useFrameCallback(scroll, false);

  // A new order places every entry in its new slot; nothing of the old drag may show.
  useLayoutEffect(() => {
    from.value = -1;
    to.value = -1;
    dy.value = 0;
    speed.value = 0;
  }, [key, from, to, dy, speed]);
  useLayoutEffect(() => {
    countValue.value = count;
  }, [count, countValue]);

  return useMemo(
    () => ({
      from,
      to,
      dy,
      layouts,
      startScroll,
      moved,
      pressY,
      speed,
      count: countValue,
      gap,
      list,
      layoutsOf,
      held,
      scrolling,
    }),
    [from, to, dy, layouts, startScroll, moved, pressY, speed, countValue, gap, list, scrolling],
  );
}

/** The scroll state and the drag state of the project list. */
export function useProjectDrag(key: string, count: number): { drag: DragState; scrollRef: ScrollState['scrollRef'] } {
  const scrollRef = useAnimatedRef<Animated.ScrollView>();
  const scrollY = useScrollOffset(scrollRef);
  const minScrollY = useSharedValue(0);
  const band = useSharedValue({ top: 0, bottom: 0 });
  const contentH = useSharedValue(0);
  useAnimatedReaction(
    () => scrollY.value,
    (y) => {
      if (y < minScrollY.value) minScrollY.value = y;
    },
  );
  const list = useMemo(
    () => ({ scrollRef, scrollY, minScrollY, band, contentH }),
    [scrollRef, scrollY, minScrollY, band, contentH],
  );
  const drag = useDragState(list, key, count, PROJECT_GAP);
  return { drag, scrollRef };
}

/** The drag state of one nested list (a project's open items), in the project list's scroll view. */
export function useItemDrag(drag: DragState, key: string, count: number): DragState {
  return useDragState(drag.list, key, count, ITEM_GAP);
}

type EntryProps = {
  drag: DragState;
  index: number;
  count: number;
  name: string;
  /** `announced`: the new place was read out (a move from the keyboard or an accessibility action). */
  onMove: (from: number, to: number, announced?: boolean) => void;
  onDragging: (dragging: boolean) => void;
};

// The web's key event, which the props of React Native's views do not list; react-native-web passes it on.
type KeyEvent = MoveKey & { preventDefault(): void; stopPropagation(): void };
export type KeyProps = { onKeyDown?: (e: KeyEvent) => void };

const noLayouts = (): Layouts => ({});

function measureList(drag: DragState): void {
  drag.layouts.value = drag.layoutsOf.current();
  const s = measure(drag.list.scrollRef);
  if (s) drag.list.band.value = { top: s.pageY + Math.max(0, -drag.list.minScrollY.value), bottom: s.pageY + s.height };
}

/**
 * Takes the list's positions again while the pointer holds an entry: entries that mounted meanwhile can
 * now be passed. When what lies above the dragged entry's place changed height, its place moved, and so
 * does the scroll offset the drag started from, so the entry stays under the pointer.
 */
export function refreshLayouts(drag: DragState): void {
  if (!drag.held.current || drag.from.value < 0) return;
  const layouts = drag.layoutsOf.current();
  const from = drag.from.value;
  const before = drag.layouts.value[from];
  const after = layouts[from];
  if (before && after) drag.startScroll.value += after.y - before.y;
  drag.layouts.value = layouts;
  drag.dy.value = drag.moved.value + drag.list.scrollY.value - drag.startScroll.value;
  drag.to.value = targetIndex(layouts, from, drag.dy.value, drag.count.value);
}

/**
 * The gesture, the per-frame style, the move keys and the accessibility actions of one entry. An entry
 * keeps little of its own (its place, its step aside and the reaction that animates it): the press and the
 * count live in the list's state, and the gesture, the style and the keys read the entry's place from a
 * value of its own, so that a new place (an item checked above it) makes none of them again.
 * `place` words a place of the list, as the handle's label and as the announcement after a move.
 */
function useEntry(
  { drag, index, count, onMove, onDragging }: EntryProps,
  place: (at: number) => string,
  hitSlop?: typeof ITEM_HIT_SLOP,
) {
  const shift = useSharedValue(0);
  const at = useSharedValue(index);
  useLayoutEffect(() => {
    at.value = index;
  }, [index, at]);

  const { from, to, dy, layouts, startScroll, moved, speed, pressY, gap, list } = drag;
  // The gesture's callbacks and the keys call the latest handlers; a handle that goes away mid-drag (the
  // list changed under it) still ends the drag for the screen.
  const latest = useRef({ onMove, onDragging, active: false, index, count, place });
  Object.assign(latest.current, { onMove, onDragging, index, count, place });
  const movable = count > 1;
  useEffect(
    () => () => {
      if (!latest.current.active) return;
      latest.current.active = false;
      drag.held.current = false;
      drag.scrolling.setActive(false);
      latest.current.onDragging(false);
    },
    [movable, drag],
  );

  const gesture = useMemo(() => {
    const start = (): void => {
      latest.current.active = true;
      drag.held.current = true;
      measureList(drag);
      drag.scrolling.setActive(true);
      latest.current.onDragging(true);
    };
    const released = (a: number, b: number): void => {
      latest.current.active = false;
      drag.held.current = false;
      drag.scrolling.setActive(false);
      latest.current.onDragging(false);
      if (a !== b) latest.current.onMove(a, b);
    };
    const failed = (): void => {
      latest.current.active = false;
      drag.held.current = false;
      drag.scrolling.setActive(false);
      latest.current.onDragging(false);
    };
    const pan = Gesture.Pan().enabled(movable).minDistance(0);
    // The handle's touch area reaches past its glyph.
    if (hitSlop) pan.hitSlop(hitSlop);
    return pan
      .onBegin((e) => {
        pressY.value = e.absoluteY;
      })
      .onStart(() => {
        layouts.value = {};
        from.value = at.value;
        to.value = at.value;
        dy.value = 0;
        moved.value = 0;
        speed.value = 0;
        startScroll.value = list.scrollY.value;
        runOnJS(start)();
      })
      .onUpdate((e) => {
        moved.value = e.absoluteY - pressY.value;
        dy.value = moved.value + list.scrollY.value - startScroll.value;
        to.value = targetIndex(layouts.value, at.value, dy.value, drag.count.value);
        speed.value = edgeSpeed(e.absoluteY, list.band.value.top, list.band.value.bottom);
      })
      .onEnd(() => {
        speed.value = 0;
        const a = from.value;
        const b = to.value;
        if (a === b) {
          dy.value = withTiming(0, { duration: RETURN_MS }, (done) => {
            if (done) {
              from.value = -1;
              to.value = -1;
            }
          });
        } else {
          dy.value = withTiming(landingOffset(layouts.value, a, b, gap), { duration: LANDING_MS });
        }
        runOnJS(released)(a, b);
      })
      .onFinalize((_, success) => {
        if (success) return;
        speed.value = 0;
        runOnJS(failed)();
      });
  }, [drag, at, movable, hitSlop, from, to, dy, layouts, startScroll, moved, speed, pressY, gap, list]);

  // An entry that mounts during a drag takes its place at once; later changes slide.
  useAnimatedReaction(
    () => neighbourShift(layouts.value, from.value, to.value, at.value, gap),
    (value, previous) => {
      if (value === previous) return;
      shift.value = from.value >= 0 && previous !== null ? withTiming(value, { duration: SHIFT_MS }) : value;
    },
    [gap],
  );

  const style = useAnimatedStyle(() => {
    const lifted = from.value === at.value;
    return {
      transform: [{ translateY: lifted ? dy.value : shift.value }, { scale: lifted ? LIFTED_SCALE : 1 }],
      zIndex: lifted ? 10 : 0,
    };
  }, []);

  // A move by one place is the move a drop there reports, and the new place is read out. The entry keeps
  // its element (React gives a moved element its focus back), so the key can be pressed again. Not while
  // the pointer drags this list.
  const actions = useMemo(() => {
    const moveTo = (target: number): void => {
      if (drag.from.value >= 0) return;
      const { index: a, onMove: move, place: word } = latest.current;
      move(a, target, true);
      announce(word(target));
      revealFocus();
    };
    return {
      keys: {
        onKeyDown: (e: KeyEvent) => {
          const target = keyMove(e, latest.current.index, latest.current.count);
          if (target === null) return;
          e.preventDefault();
          e.stopPropagation();
          moveTo(target);
        },
      } as KeyProps,
      onAccessibilityAction: (e: AccessibilityActionEvent) => {
        const { index: a, count: n } = latest.current;
        const move = movesOf(a, n).find((m) => m.name === e.nativeEvent.actionName);
        if (move) moveTo(a + move.step);
      },
    };
  }, [drag]);
  const label = place(index);
  const handle = useMemo(
    () => ({
      role: 'button' as const,
      accessibilityLabel: label,
      accessibilityActions: movesOf(index, count).map(({ name, label: text }) => ({ name, label: text })),
      onAccessibilityAction: actions.onAccessibilityAction,
      'aria-keyshortcuts': moveShortcuts(index, count),
    }),
    [label, index, count, actions],
  );
  return { gesture, style, keys: actions.keys, handle };
}

type HandleWords = ReturnType<typeof useEntry>['handle'];

/**
 * What a handle says (its place, its keys), kept outside React's props: when an entry's place changes (an
 * item checked above it), only its handle's text renders again, not the row drawn around it.
 */
function useWords(words: HandleWords) {
  const store = useMemo(() => {
    let current = words;
    const listeners = new Set<() => void>();
    return {
      get: () => current,
      set(next: HandleWords) {
        if (next === current) return;
        current = next;
        listeners.forEach((l) => l());
      },
      subscribe(l: () => void) {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    };
    // The store is made once; `set` brings it the later words.
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  useLayoutEffect(() => store.set(words), [store, words]);
  return store;
}

const PROJECT_HINT = a11y({ hint: 'Hold and drag to change its priority' });
const ITEM_HINT = a11y({ hint: 'Drag to change its priority' });

function ItemHandleText({ words, style }: { words: ReturnType<typeof useWords>; style: TextStyle[] }) {
  const handle = useSyncExternalStore(words.subscribe, words.get);
  return (
    <Text {...handle} {...ITEM_HINT} style={style}>
      {'\u283F'}
    </Text>
  );
}

/** After a move from the keyboard, scrolls the moved entry (it keeps the focus) into view. */
function revealFocus(): void {
  if (Platform.OS !== 'web' || typeof requestAnimationFrame === 'undefined') return;
  requestAnimationFrame(() => {
    const el = document.activeElement as HTMLElement | null;
    el?.scrollIntoView?.({ block: 'nearest' });
  });
}

/**
 * A project group whose header row is its drag handle. `headerRef` receives the header row's element (the
 * list measures it).
 */
export function DraggableProject(
  props: EntryProps & { header: ReactNode; children: ReactNode; headerRef?: Ref<View> },
) {
  const c = useColors();
  const { name, count, headerRef } = props;
  const { gesture, style, keys, handle } = useEntry(props, (at) => `${name}, project ${at + 1} of ${count}`);
  const movable = count > 1;
  const headerRow = movable ? (
    <View ref={headerRef} accessible {...handle} {...PROJECT_HINT} {...keys} style={[styles.projectHeader, grab]}>
      <Text style={[styles.glyph, { color: c.secondary }]}>{'\u283F'}</Text>
      <View style={styles.headerBody}>{props.header}</View>
    </View>
  ) : (
    <View ref={headerRef} style={[styles.projectHeader, styles.fixedHeader]}>
      <View style={styles.headerBody}>{props.header}</View>
    </View>
  );
  return (
    <Animated.View style={[styles.project, style]}>
      {movable ? <GestureDetector gesture={gesture}>{headerRow}</GestureDetector> : headerRow}
      {props.children}
    </Animated.View>
  );
}

/** Where the item being dragged in a list would land, as `{ from, to }`, or null between drags. */
export function useDragTarget(drag: DragState): { from: number; to: number } | null {
  const [target, setTarget] = useState<{ from: number; to: number } | null>(null);
  const { from, to } = drag;
  const show = useCallback((a: number, b: number) => setTarget(a < 0 ? null : { from: a, to: b }), []);
  useAnimatedReaction(
    () => (from.value >= 0 ? `${from.value}>${to.value}` : ''),
    (value, previous) => {
      if (value !== previous) runOnJS(show)(from.value >= 0 ? from.value : -1, to.value);
    },
  );
  return target;
}

const useItemStyles = themedStyles((c) => ({
  glyph: { color: c.secondary },
  outline: { borderColor: c.tint },
  pill: { backgroundColor: c.tint },
  pillText: { color: c.tintText },
}));

/**
 * What a draggable item gives the row it wraps, which is drawn as one animated box: the per-frame style
 * (its step aside, or the drag itself), the move keys (they work from anywhere in the row: the handle, the
 * check box, the body) and, while it is dragged, the outline with its target pill, drawn over the row.
 */
export type RowShell = {
  style: ReturnType<typeof useAnimatedStyle>;
  keys: KeyProps | null;
  overlay: ReactNode;
};

/**
 * An open item; `children` renders the row with the handle (null when it cannot be dragged) and the shell
 * it draws itself in. `target` is the place it would land on while it is the one dragged, else -1.
 */
export function DraggableItem(
  props: EntryProps & { target: number; children: (handle: ReactNode, shell: RowShell) => ReactNode },
) {
  const t = useItemStyles();
  const { name, count, target } = props;
  const { gesture, style, keys, handle } = useEntry(
    props,
    (at) => `${name}, priority ${at + 1} of ${count}`,
    ITEM_HIT_SLOP,
  );
  // One text is the whole handle: the glyph, its place, its keys; the card clips its rows, so the focus
  // ring is drawn inside it. The handle and the shell stay the same elements while the entry's place
  // changes (the handle's text follows by itself) and the shell changes only with the target, so that
  // the row renders again only for what it shows.
  const movable = count >= 2;
  const words = useWords(handle);
  const handleView = useMemo(
    () =>
      movable ? (
        <GestureDetector gesture={gesture}>
          <ItemHandleText words={words} style={[styles.itemHandle, t.glyph, focusInside]} />
        </GestureDetector>
      ) : null,
    [movable, gesture, words, t],
  );
  const shell = useMemo(
    (): RowShell => ({
      style,
      keys: movable ? keys : null,
      overlay:
        target >= 0 ? (
          <View pointerEvents="none" style={[StyleSheet.absoluteFill, styles.outline, t.outline]}>
            <View style={[styles.pill, t.pill]}>
              <Text style={[styles.pillText, t.pillText]}>{`\u2192 #${target + 1}`}</Text>
            </View>
          </View>
        ) : null,
    }),
    [style, movable, keys, target, t],
  );
  return props.children(handleView, shell);
}

const ITEM_HIT_SLOP = { left: 8, right: 4, top: 8, bottom: 8 };

// The web's grab cursor, which the style types of the library do not list.
const grab = { cursor: 'grab', userSelect: 'none' } as unknown as ViewStyle;

const styles = StyleSheet.create({
  project: { gap: 6 },
  // Vertical spacing as padding: the list measures the header's box.
  projectHeader: { flexDirection: 'row', alignItems: 'center', marginRight: 16, paddingVertical: 2 },
  fixedHeader: { marginLeft: 16 },
  headerBody: { flex: 1, flexDirection: 'row', justifyContent: 'space-between', alignItems: 'center' },
  glyph: { fontSize: 14, width: 16, textAlign: 'center' },
  // A flex box, so that the glyph sits at its top (a button centres its text otherwise).
  itemHandle: {
    display: 'flex',
    justifyContent: 'center',
    width: 16,
    alignSelf: 'stretch',
    paddingTop: 15,
    fontSize: 14,
    ...(grab as object),
  },
  outline: { borderWidth: 2, borderRadius: 12, justifyContent: 'center', alignItems: 'flex-end' },
  pill: { marginRight: 36, borderRadius: 8, paddingHorizontal: 8, paddingVertical: 2 },
  pillText: { fontSize: 14, fontWeight: '700' },
});
