// Helpers for tests that read what the page draws.

/** The computed style of an element. */
export const css = (el: Element) => getComputedStyle(el);

/** A computed `rgb(r, g, b)` colour as the colour tables write it, "#RRGGBB". */
export const hex = (rgb: string) =>
  '#' +
  rgb
    .match(/\d+/g)!
    .slice(0, 3)
    .map((n) => Number(n).toString(16).padStart(2, '0').toUpperCase())
    .join('');
