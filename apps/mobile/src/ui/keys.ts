// The web's keyboard conventions for the controls that react-native-web presses only with Enter: Space
// presses a check box, and a tab list or radio group is one tab stop whose arrows choose the neighbour.

/** The part of the web's key event these handlers read. */
export type KeyEvent = {
  key: string;
  currentTarget: unknown;
  nativeEvent?: { repeat?: boolean };
  preventDefault: () => void;
};

const isSpace = (key: string) => key === ' ' || key === 'Spacebar';

/** Space presses it (once per key press, without scrolling the page). */
export function spacePresses(onPress: () => void): { onKeyDown: (e: KeyEvent) => void } {
  return {
    onKeyDown: (e) => {
      if (!isSpace(e.key)) return;
      e.preventDefault();
      if (!e.nativeEvent?.repeat) onPress();
    },
  };
}

const STEPS: Record<string, Record<string, number>> = {
  // A tab list lies across the page; its arrows up and down keep scrolling it.
  tab: { ArrowLeft: -1, ArrowRight: 1 },
  radio: { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 },
};

/**
 * One tab of a tab list or radio of a radio group, `role` being "tab" or "radio": only the chosen one is
 * a tab stop (the first when none is); the arrows, Home and End choose another and move the focus there,
 * wrapping round at the ends; Space chooses the focused one.
 */
export function groupItem<K>(
  role: 'tab' | 'radio',
  keys: readonly K[],
  key: K,
  chosen: K | null | undefined,
  choose: (key: K) => void,
): { tabIndex: 0 | -1; onKeyDown: (e: KeyEvent) => void } {
  const stop = keys.includes(chosen as K) ? chosen : keys[0];
  return {
    tabIndex: key === stop ? 0 : -1,
    onKeyDown: (e) => {
      if (isSpace(e.key)) {
        e.preventDefault();
        choose(key);
        return;
      }
      const at = keys.indexOf(key);
      const step = STEPS[role][e.key];
      let next: number;
      if (step !== undefined) next = (at + step + keys.length) % keys.length;
      else if (e.key === 'Home') next = 0;
      else if (e.key === 'End') next = keys.length - 1;
      else return;
      e.preventDefault();
      choose(keys[next]);
      focusSibling(e.currentTarget, role, next);
    },
  };
}

/** Focuses the index-th element of the role in the group (tab list or radio group) around `from`. */
function focusSibling(from: unknown, role: string, index: number): void {
  const node = from as HTMLElement | null;
  const group = node?.closest?.('[role="tablist"], [role="radiogroup"]');
  const items = group?.querySelectorAll<HTMLElement>(`[role="${role}"]`);
  items?.[index]?.focus();
}
