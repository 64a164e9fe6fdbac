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

/** A colour table's "#RRGGBB" as a computed colour. */
export const rgb = (hex: string) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

const channels = (colour: string) => colour.match(/[\d.]+/g)!.map(Number);

/** `top` (a computed colour) drawn at `opacity` over the opaque `under`, as "rgb(r, g, b)". */
export const over = (top: string, opacity: number, under: string) => {
  const [r, g, b, a = 1] = channels(top);
  const [ur, ug, ub] = channels(under);
  const mix = (c: number, u: number) => Math.round(c * a * opacity + u * (1 - a * opacity));
  return `rgb(${mix(r, ur)}, ${mix(g, ug)}, ${mix(b, ub)})`;
};

/** The WCAG contrast ratio of two opaque computed colours. */
export const contrast = (one: string, two: string) => {
  const luminance = (colour: string) => {
    const [r, g, b] = channels(colour).map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [luminance(one), luminance(two)].sort((a, b) => b - a);
  return (hi + 0.05) / (lo + 0.05);
};
