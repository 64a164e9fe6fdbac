import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { Pressable, Text, View } from 'react-native';

import { a11y, groupItem, hintProps, spacePresses, type A11ySpec, type A11yState } from '..';

const STATE_ATTRIBUTES = [
  'aria-checked',
  'aria-selected',
  'aria-pressed',
  'aria-expanded',
  'aria-disabled',
  'aria-busy',
];

/** The state attributes the element carries in the DOM, by name. */
function stateAttributes(el: Element): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of STATE_ATTRIBUTES) {
    const value = el.getAttribute(name);
    if (value !== null) out[name] = value;
  }
  return out;
}

describe('a11y: role and state become the attributes the role allows', () => {
  it.each<[A11ySpec['role'], A11yState, Record<string, string>]>([
    ['checkbox', { checked: true }, { 'aria-checked': 'true' }],
    ['checkbox', { checked: false }, { 'aria-checked': 'false' }],
    ['checkbox', { checked: 'mixed' }, { 'aria-checked': 'mixed' }],
    ['radio', { checked: true }, { 'aria-checked': 'true' }],
    ['switch', { checked: false }, { 'aria-checked': 'false' }],
    ['tab', { selected: true }, { 'aria-selected': 'true' }],
    ['tab', { selected: false }, { 'aria-selected': 'false' }],
    // A selected or checked button is a toggle button.
    ['button', { selected: true }, { 'aria-pressed': 'true' }],
    ['button', { selected: false }, { 'aria-pressed': 'false' }],
    ['button', { checked: true }, { 'aria-pressed': 'true' }],
    ['button', {}, {}],
    ['button', { expanded: true }, { 'aria-expanded': 'true' }],
    ['button', { expanded: false }, { 'aria-expanded': 'false' }],
    ['button', { busy: true, disabled: true }, { 'aria-busy': 'true', 'aria-disabled': 'true' }],
    ['button', { busy: false, disabled: false }, {}],
    ['checkbox', { checked: false, disabled: true }, { 'aria-checked': 'false', 'aria-disabled': 'true' }],
    // States a role takes in no form are left out, never written where assistive technology refuses them.
    ['radio', { selected: true }, {}],
    ['tab', { checked: true }, {}],
    ['link', { selected: true }, {}],
    ['header', { expanded: true }, {}],
    [undefined, { selected: true, checked: true, expanded: true }, {}],
  ])('%s with %j carries %j', (role, state, expected) => {
    render(<View testID="el" {...a11y({ role, state })} />);
    expect(stateAttributes(screen.getByTestId('el'))).toEqual(expected);
  });

  it('gives the role and the label to the element', () => {
    render(
      <View {...a11y({ role: 'radiogroup', label: 'Appearance' })}>
        <Pressable {...a11y({ role: 'radio', label: 'Dark', state: { checked: true } })} />
      </View>,
    );
    expect(screen.getByRole('radiogroup', { name: 'Appearance' })).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'Dark', checked: true })).toBeTruthy();
  });
});

describe('a11y: the hint is the accessible description', () => {
  it('describes the element by the hint, apart from its name', () => {
    render(
      <>
        <Pressable {...a11y({ role: 'button', label: 'Open', hint: 'Opens the item and its alerts' })} />
        <Pressable {...a11y({ role: 'button', label: 'Plain' })} />
      </>,
    );
    const open = screen.getByRole('button', { name: 'Open', description: 'Opens the item and its alerts' });
    expect(open).toBeTruthy();
    const plain = screen.getByRole('button', { name: 'Plain', description: '' });
    expect(plain.hasAttribute('aria-describedby')).toBe(false);
  });

  it('keeps one hidden text per hint, shared by every element with it', () => {
    const first = hintProps('Remove this phone')['aria-describedby']!;
    const again = hintProps('Remove this phone')['aria-describedby'];
    const other = hintProps('Sign this device out')['aria-describedby']!;
    expect(again).toBe(first);
    expect(other).not.toBe(first);
    const node = document.getElementById(first)!;
    expect(node.textContent).toBe('Remove this phone');
    expect(node.closest('[hidden]')).not.toBeNull();
    expect(document.getElementById(other)!.textContent).toBe('Sign this device out');
  });

  it('makes the hidden text again when the page lost it', () => {
    const id = hintProps('Renames this item')['aria-describedby']!;
    document.getElementById(id)!.parentElement!.remove();
    expect(hintProps('Renames this item')['aria-describedby']).toBe(id);
    expect(document.getElementById(id)!.textContent).toBe('Renames this item');
  });

  it.each([undefined, null, ''])('gives no description for the hint %p', (hint) => {
    expect(hintProps(hint)).toEqual({});
  });
});

describe('spacePresses', () => {
  it('presses a check box once per Space, and only for Space', () => {
    const onPress = jest.fn();
    render(<Pressable {...a11y({ role: 'checkbox', state: { checked: false } })} {...spacePresses(onPress)} />);
    const box = screen.getByRole('checkbox');
    expect(fireEvent.keyDown(box, { key: ' ' })).toBe(false); // the page does not scroll
    fireEvent.keyDown(box, { key: ' ', repeat: true });
    fireEvent.keyDown(box, { key: 'a' });
    expect(onPress).toHaveBeenCalledTimes(1);
  });
});

const TABS = ['one', 'two', 'three'] as const;
type Tab = (typeof TABS)[number];

function Group({ role, start }: { role: 'tab' | 'radio'; start: Tab | null }) {
  const [chosen, setChosen] = useState<Tab | null>(start);
  return (
    <View {...a11y({ role: role === 'tab' ? 'tablist' : 'radiogroup' })}>
      {TABS.map((key) => (
        <Pressable
          key={key}
          {...a11y({
            role,
            label: key,
            state: role === 'tab' ? { selected: chosen === key } : { checked: chosen === key },
          })}
          {...groupItem(role, TABS, key, chosen, setChosen)}
          onPress={() => setChosen(key)}
        >
          <Text>{key}</Text>
        </Pressable>
      ))}
    </View>
  );
}

describe('groupItem', () => {
  const focus = (label: string) => act(() => screen.getByLabelText(label).focus());
  const stops = () => TABS.map((key) => screen.getByLabelText(key).getAttribute('tabindex'));
  const chosenTab = () => screen.getAllByRole('tab', { selected: true }).map((t) => t.getAttribute('aria-label'));

  it('makes only the chosen item a tab stop, the first when none is chosen', () => {
    const { unmount } = render(<Group role="tab" start="two" />);
    expect(stops()).toEqual(['-1', '0', '-1']);
    unmount();
    render(<Group role="radio" start={null} />);
    expect(stops()).toEqual(['0', '-1', '-1']);
  });

  it('moves the choice and the focus with the arrows, round the ends, and Home and End', () => {
    render(<Group role="tab" start="one" />);
    const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
    focus('one');
    press('ArrowRight');
    expect([chosenTab(), document.activeElement?.getAttribute('aria-label')]).toEqual([['two'], 'two']);
    expect(stops()).toEqual(['-1', '0', '-1']);
    press('ArrowRight');
    press('ArrowRight');
    expect([chosenTab(), document.activeElement?.getAttribute('aria-label')]).toEqual([['one'], 'one']);
    press('ArrowLeft');
    expect(chosenTab()).toEqual(['three']);
    press('Home');
    expect(chosenTab()).toEqual(['one']);
    press('End');
    expect([chosenTab(), document.activeElement?.getAttribute('aria-label')]).toEqual([['three'], 'three']);
    // Up and down keep scrolling the page past a tab list.
    expect(press('ArrowDown')).toBe(true);
    expect(chosenTab()).toEqual(['three']);
  });

  it('moves a radio group with the arrows up and down, and Space checks the focused radio', () => {
    render(<Group role="radio" start="one" />);
    const checked = () => screen.getAllByRole('radio', { checked: true }).map((r) => r.getAttribute('aria-label'));
    focus('one');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect([checked(), document.activeElement?.getAttribute('aria-label')]).toEqual([['two'], 'two']);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(checked()).toEqual(['three']);
    focus('two');
    expect(fireEvent.keyDown(screen.getByLabelText('two'), { key: ' ' })).toBe(false);
    expect(checked()).toEqual(['two']);
  });
});
