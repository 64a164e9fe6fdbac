// Which alert row the pointer points at: the row it last moved over, or the one a scroll brought under it.
// Rows that move under a pointer at rest (an alert arriving above them) are not pointed at: the row now
// under the pointer is one the user never chose, and a click there must not act on it.

/** The attribute that carries a row's key on its outermost element. */
export const ROW_KEY = 'alertRow';
const ROW_SELECTOR = '[data-alert-row]';

let pointed: string | null = null;
let at: { x: number; y: number } | null = null;

function rowOf(target: EventTarget | null): string | null {
  const row = (target as Element | null)?.closest?.(ROW_SELECTOR);
  return row?.getAttribute('data-alert-row') ?? null;
}

function moved(e: PointerEvent): void {
  // A mouse with a button down belongs to a press or a drag (whose target is whatever holds the capture),
  // and its press is the click being judged; a finger or a pen points where it touches. A move to where
  // the mouse already was is the engine's own, after a change of the page under it.
  if (e.pointerType === 'mouse') {
    if (e.type === 'pointerdown' || e.buttons !== 0) return;
    if (at && at.x === e.clientX && at.y === e.clientY) return;
  }
  at = { x: e.clientX, y: e.clientY };
  pointed = rowOf(e.target);
}

function scrolled(): void {
  if (!at || typeof document.elementFromPoint !== 'function') return;
  pointed = rowOf(document.elementFromPoint(at.x, at.y));
}

if (typeof document !== 'undefined') {
  document.addEventListener('pointermove', moved, true);
  document.addEventListener('pointerdown', moved, true);
  document.addEventListener('scroll', scrolled, { capture: true, passive: true });
}

/** The part of a press event this module reads: the web event behind it. */
export type PressLike = { nativeEvent?: unknown } | undefined;

/**
 * Whether a press on something in the row `key` may act: always for a key or a click that no pointing
 * device made (assistive technology); for a pointer's click, only when the pointer points at that row.
 */
export function pressPointedAt(key: string, press: PressLike): boolean {
  const e = press?.nativeEvent as { type?: string; detail?: number } | undefined;
  if (e?.type !== 'click' || !e.detail) return true;
  return pointed === key;
}
