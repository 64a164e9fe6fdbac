import { useEffect } from 'react';

import { useColors } from './appearance';

const STYLE_ID = 'quorvex-focus';

/**
 * Draws keyboard focus in the scheme's tint, 2 outside the focused box, in place of the browser's
 * black or white ring. Boxes that clip their children (section rows) draw it inside instead.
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
    style.textContent = `:focus-visible { outline: 2px solid ${tint}; outline-offset: 2px; }`;
  }, [tint]);
}

/** The focus ring drawn inside a box whose parent clips it. */
export const focusInside = { outlineOffset: -2 } as const;
