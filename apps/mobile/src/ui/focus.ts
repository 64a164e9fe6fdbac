import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

import { useColors } from './appearance';

const STYLE_ID = 'quorvex-focus';
const INSIDE = 'data-focus-inside';
// The rounding of the boxes that clip (sections, checklist cards).
const CLIP_RADIUS = 12;

/**
 * Draws keyboard focus in the scheme's tint, 2 outside the focused box, in place of the browser's
 * black or white ring. Inside a box that clips its children (a section's body, a card) the ring is drawn
 * inside the focused box, where the clipping cannot cut it, and with the box's rounding where the focused
 * box has none of its own, so that it stays whole in the box's rounded corners.
 */
export function useFocusRing(): void {
  const { tint } = useColors();
  useEffect(() => {
    if (typeof document === 'undefined') return;
    let style = document.getElementById(STYLE_ID);
    if (!style) {
      style = document.createElement('style');
      style.id = STYLE_ID;
      document.head.appendChild(style);
    }
    style.textContent =
      `:focus-visible { outline: 2px solid ${tint}; outline-offset: 2px; }\n` +
      `[${INSIDE}] :focus-visible { outline-offset: -2px; }\n` +
      `:where([${INSIDE}] :focus-visible) { border-radius: ${CLIP_RADIUS}px; }`;
  }, [tint]);
}

/** The focus ring drawn inside a box whose parent clips it. */
export const focusInside = { outlineOffset: -2 } as const;

/** Marks a box that clips its children: the focus rings of everything in it are drawn inside. */
export const clipsFocus = { dataSet: { focusInside: 'true' } } as object;

let carried: string | null = null;

/** Whether the focus on `node` shows as keyboard focus (a click's focus does not). */
export function keyboardFocused(node: unknown): boolean {
  try {
    return Boolean((node as HTMLElement | null)?.matches?.(':focus-visible'));
  } catch {
    return false;
  }
}

/**
 * Keeps the keyboard focus on a control that the screen draws anew elsewhere (a checklist row that moves
 * among the done items, the view switch that the other view draws): when an element given `key` goes
 * while it has the focus, the element with the same key mounted in the same render takes it, if `take`.
 * A click's focus stays behind: taken along, it would scroll the view after a row the pointer let go of.
 */
export function useKeepFocus<T>(key: string, take = true): RefObject<T | null> {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const node = ref.current as unknown as HTMLElement | null;
    if (!node || typeof document === 'undefined') return;
    if (take && carried === key) {
      carried = null;
      node.focus?.();
    }
    return () => {
      if (node !== document.activeElement || !keyboardFocused(node)) return;
      carried = key;
      // Only the render that removed it may hand the focus on.
      queueMicrotask(() => {
        if (carried === key) carried = null;
      });
    };
  }, [key, take]);
  return ref;
}
