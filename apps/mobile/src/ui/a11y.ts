// What a screen says about an element (its role, state and hint), written as the web's ARIA attributes.
// react-native-web drops `accessibilityState` and `accessibilityHint`, and an attribute that the role does
// not allow (`aria-selected` on a button) is an error for assistive technology; so the screens describe
// an element once, here, and get the attributes its role takes.
import type { AccessibilityRole } from 'react-native';

export type A11yState = {
  selected?: boolean;
  checked?: boolean | 'mixed';
  expanded?: boolean;
  disabled?: boolean;
  busy?: boolean;
};

export type A11ySpec = {
  role?: AccessibilityRole;
  label?: string;
  state?: A11yState;
  /** What pressing it does, read after its name and state (the element's accessible description). */
  hint?: string;
};

export type A11yProps = {
  accessibilityRole?: AccessibilityRole;
  accessibilityLabel?: string;
  accessibilityHint?: string;
  'aria-checked'?: boolean | 'mixed';
  'aria-selected'?: boolean;
  'aria-pressed'?: boolean | 'mixed';
  'aria-expanded'?: boolean;
  'aria-disabled'?: boolean;
  'aria-busy'?: boolean;
  'aria-describedby'?: string;
};

// The roles that take each state as their own attribute. A button that is selected or checked is a
// toggle button, whose state is `aria-pressed`; a state that the role takes in no form is left out.
const CHECKED_ROLES = new Set<string>(['checkbox', 'radio', 'switch', 'menuitemcheckbox', 'menuitemradio']);
const SELECTED_ROLES = new Set<string>(['tab', 'option', 'row', 'gridcell', 'treeitem', 'columnheader', 'rowheader']);
const EXPANDED_ROLES = new Set<string>([
  'button',
  'link',
  'tab',
  'combobox',
  'checkbox',
  'switch',
  'menuitem',
  'row',
  'treeitem',
  'gridcell',
]);

/** The ARIA attributes of an element with this role, label, state and hint. */
export function a11y({ role, label, state = {}, hint }: A11ySpec): A11yProps {
  const props: A11yProps = {};
  if (role !== undefined) props.accessibilityRole = role;
  if (label !== undefined) props.accessibilityLabel = label;
  const r = role ?? '';
  const { selected, checked, expanded, disabled, busy } = state;
  if (checked !== undefined && CHECKED_ROLES.has(r)) props['aria-checked'] = checked;
  if (selected !== undefined && SELECTED_ROLES.has(r)) props['aria-selected'] = selected;
  if (r === 'button' && (checked !== undefined || selected !== undefined)) {
    props['aria-pressed'] = checked ?? selected;
  }
  if (expanded !== undefined && EXPANDED_ROLES.has(r)) props['aria-expanded'] = expanded;
  if (disabled) props['aria-disabled'] = true;
  if (busy) props['aria-busy'] = true;
  // Native reads the hint itself; the web gets it as the element's description.
  if (hint) props.accessibilityHint = hint;
  Object.assign(props, hintProps(hint));
  return props;
}

const HOLDER_ID = 'quorvex-hints';
const hintIds = new Map<string, string>();

/**
 * The hint as the element's accessible description: `aria-describedby` naming a hidden text that holds it.
 * (react-native-web passes no `aria-description` through.) Each distinct hint text is one hidden node of
 * the page, made when first asked for and kept for the page's life; the hints are a fixed set of texts.
 */
export function hintProps(hint: string | null | undefined): { 'aria-describedby'?: string } {
  if (!hint || typeof document === 'undefined') return {};
  let id = hintIds.get(hint);
  if (id === undefined) {
    id = `${HOLDER_ID}-${hintIds.size + 1}`;
    hintIds.set(hint, id);
  }
  if (!document.getElementById(id)) {
    let holder = document.getElementById(HOLDER_ID);
    if (!holder) {
      holder = document.createElement('div');
      holder.id = HOLDER_ID;
      holder.hidden = true;
      document.body.appendChild(holder);
    }
    const node = document.createElement('span');
    node.id = id;
    node.textContent = hint;
    holder.appendChild(node);
  }
  return { 'aria-describedby': id };
}
