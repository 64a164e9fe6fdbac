import { AccessibilityInfo, Platform } from 'react-native';

import { onUserEnd } from '@/session/userScope';

const REGION_ID = 'quorvex-announce';
// A region's change is read only once assistive technology has seen the region: a new one waits a moment.
const SETTLE_MS = 100;

let pending: ReturnType<typeof setTimeout> | undefined;

/** The page's one polite live region, made on first use, outside React's tree and out of sight. */
function region(): HTMLElement {
  let node = document.getElementById(REGION_ID);
  if (!node) {
    node = document.createElement('div');
    node.id = REGION_ID;
    node.setAttribute('aria-live', 'polite');
    node.setAttribute('aria-atomic', 'true');
    Object.assign(node.style, {
      position: 'absolute',
      width: '1px',
      height: '1px',
      margin: '-1px',
      padding: '0',
      overflow: 'hidden',
      clip: 'rect(0 0 0 0)',
      whiteSpace: 'nowrap',
      border: '0',
    });
    document.body.appendChild(node);
  }
  return node;
}

/**
 * Tells screen-reader users something that happened without moving their focus (a new place after a
 * move). Emptied first, so that the same words twice in a row are read twice.
 */
export function announce(text: string): void {
  if (Platform.OS !== 'web') {
    AccessibilityInfo.announceForAccessibility(text);
    return;
  }
  if (typeof document === 'undefined') return;
  const node = region();
  node.textContent = '';
  clearTimeout(pending);
  pending = setTimeout(() => {
    node.textContent = text;
  }, SETTLE_MS);
}

// What was read out last stays in the region, where assistive technology can still read it.
onUserEnd(() => {
  clearTimeout(pending);
  if (typeof document !== 'undefined') {
    const node = document.getElementById(REGION_ID);
    if (node) node.textContent = '';
  }
});
