// A hint as the element's accessible description: react-native-web drops `accessibilityHint`, so on the
// web the element points at the hint's text with aria-describedby. Every handle of a list says the same,
// so each text is one hidden element of the page, made on first use, that all of them point at.
import { Platform } from 'react-native';

const made = new Map<string, string>();

function descriptionId(hint: string): string {
  let id = made.get(hint);
  if (id === undefined) {
    id = `quorvex-hint-${made.size + 1}`;
    made.set(hint, id);
  }
  if (!document.getElementById(id)) {
    const node = document.createElement('div');
    node.id = id;
    node.hidden = true;
    node.textContent = hint;
    document.body.appendChild(node);
  }
  return id;
}

/** Spread on the described element. */
export function hintProps(hint: string): { accessibilityHint: string; 'aria-describedby'?: string } {
  if (Platform.OS !== 'web' || typeof document === 'undefined') return { accessibilityHint: hint };
  return { accessibilityHint: hint, 'aria-describedby': descriptionId(hint) };
}
