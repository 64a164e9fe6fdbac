// The arithmetic of dragging: where a dragged entry lands, how fast the view scrolls near its edges, and
// how far a neighbour steps aside. Worklets, so the per-frame styles and callbacks can run them. Also the
// moves by one place that an entry offers to the keyboard and to assistive technology.

export const EDGE = 72;
export const MAX_SPEED = 14;

export type Layout = { y: number; h: number };
export type Layouts = Record<number, Layout>;

/** Automatic scroll speed in pixels per 16.67 ms for a pointer at page y; negative upwards. */
export function edgeSpeed(y: number, top: number, bottom: number): number {
  'worklet';
  if (bottom <= top) return 0;
  if (y < top + EDGE) return -MAX_SPEED * Math.min(1, (top + EDGE - y) / EDGE);
  if (y > bottom - EDGE) return MAX_SPEED * Math.min(1, (y - (bottom - EDGE)) / EDGE);
  return 0;
}

/** The index the entry dragged from `from` would land on, offset by dy. */
export function targetIndex(layouts: Layouts, from: number, dy: number, count: number): number {
  'worklet';
  const own = layouts[from];
  if (!own) return from;
  const top = own.y + dy;
  const bottom = top + own.h;
  let n = 0;
  for (let i = 0; i < count; i++) {
    const l = layouts[i];
    if (i === from || !l) continue;
    const middle = l.y + l.h / 2;
    if (i < from ? middle <= top : middle < bottom) n++;
  }
  return n;
}

/** How far the dragged entry travels to sit in slot b when released from slot a. */
export function landingOffset(layouts: Layouts, a: number, b: number, gap: number): number {
  'worklet';
  let sum = 0;
  if (b > a) for (let i = a + 1; i <= b; i++) sum += (layouts[i]?.h ?? 0) + gap;
  else for (let i = b; i < a; i++) sum -= (layouts[i]?.h ?? 0) + gap;
  return sum;
}

/** How far the entry at `index` steps aside while the entry at `from` would land on `to`. */
export function neighbourShift(layouts: Layouts, from: number, to: number, index: number, gap: number): number {
  'worklet';
  if (from < 0 || index === from) return 0;
  const h = (layouts[from]?.h ?? 0) + gap;
  if (from < to && index > from && index <= to) return -h;
  if (from > to && index >= to && index < from) return h;
  return 0;
}

/** The two moves by one place; an entry offers those that keep it inside its list. */
const MOVES = [
  { name: 'moveUp', label: 'Move up', key: 'ArrowUp', step: -1 },
  { name: 'moveDown', label: 'Move down', key: 'ArrowDown', step: 1 },
] as const;

export type Move = (typeof MOVES)[number];

/** The moves the entry at `index` of `count` offers: none in a list of one. */
export function movesOf(index: number, count: number): Move[] {
  return MOVES.filter((m) => index + m.step >= 0 && index + m.step < count);
}

/** Those moves as aria-keyshortcuts lists them ("Alt+ArrowUp Alt+ArrowDown"); undefined when there are none. */
export function moveShortcuts(index: number, count: number): string | undefined {
  return (
    movesOf(index, count)
      .map((m) => `Alt+${m.key}`)
      .join(' ') || undefined
  );
}

export type MoveKey = { key: string; altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean };

/** Where Alt+ArrowUp or Alt+ArrowDown sends the entry at `index` of `count`; null for any other key or no place. */
export function keyMove(e: MoveKey, index: number, count: number): number | null {
  if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return null;
  const move = movesOf(index, count).find((m) => m.key === e.key);
  return move ? index + move.step : null;
}
