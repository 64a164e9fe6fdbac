// The arithmetic of dragging: where a dragged entry lands, how fast the view scrolls near its edges, and
// how far a neighbour steps aside. Worklets, so the per-frame styles and callbacks can run them.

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
