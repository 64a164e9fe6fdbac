import { act, fireEvent, render, screen } from '@testing-library/react';
import { NavigationContext } from 'expo-router/react-navigation';
import { Text } from 'react-native';

import { Button, DARK_COLORS, Field, LIGHT_COLORS, Notice, Row, Section, setAppearance, useWide } from '..';
import { contrast, css, hex, over, rgb } from '../../testing/style';
import * as announcer from '../announce';

beforeEach(() => {
  localStorage.clear();
  setAppearance('light');
});

describe('Button', () => {
  it.each([
    ['primary', LIGHT_COLORS.tint, LIGHT_COLORS.tintText],
    [undefined, LIGHT_COLORS.tint, LIGHT_COLORS.tintText],
    ['destructive', LIGHT_COLORS.card, LIGHT_COLORS.danger],
    ['plain', LIGHT_COLORS.card, LIGHT_COLORS.text],
  ])('variant %s has background %s and label %s', (variant, background, label) => {
    render(<Button title="Go" variant={variant} />);
    const button = screen.getByRole('button', { name: 'Go' });
    expect(hex(css(button).backgroundColor)).toBe(background);
    const text = screen.getByText('Go');
    expect(hex(css(text).color)).toBe(label);
    expect([css(text).fontSize, css(text).fontWeight]).toEqual(['17px', '600']);
    expect(css(button).minHeight).toBe('50px');
  });

  it('runs onPress when pressed', () => {
    const onPress = jest.fn();
    render(<Button title="Go" onPress={onPress} />);
    const button = screen.getByRole('button', { name: 'Go' });
    expect(css(button).opacity).toBe('1');
    fireEvent.click(button);
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['disabled', '1', { disabled: true }],
    ['loading', '0.45', { loading: true }],
    ['disabled and loading', '0.45', { disabled: true, loading: true }],
  ])('while %s it cannot be pressed and is drawn at opacity %s', (_, opacity, props) => {
    const onPress = jest.fn();
    render(<Button title="Go" onPress={onPress} {...props} />);
    const button = screen.getByRole('button', { name: 'Go' });
    expect(css(button).opacity).toBe(opacity);
    expect(button.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(button);
    expect(onPress).not.toHaveBeenCalled();
  });

  // Drawn over the page, a disabled button must look disabled yet keep a readable label.
  describe.each([
    ['light', LIGHT_COLORS],
    ['dark', DARK_COLORS],
  ] as const)('disabled, %s', (scheme, colours) => {
    it.each(['primary', 'destructive', 'plain'])('%s is greyed with a label of at least 3:1', (variant) => {
      act(() => setAppearance(scheme));
      render(<Button title="Go" variant={variant} disabled />);
      const button = screen.getByRole('button', { name: 'Go' });
      const box = over(css(button).backgroundColor, Number(css(button).opacity), rgb(colours.background));
      const label = over(css(screen.getByText('Go')).color, Number(css(button).opacity), box);
      expect(contrast(label, box)).toBeGreaterThanOrEqual(3);
      expect(hex(css(screen.getByText('Go')).color)).toBe(colours.secondary);
    });
  });

  it('shows only a spinner in the label colour while loading', () => {
    render(<Button title="Go" loading />);
    expect(screen.queryByText('Go')).toBeNull();
    const spinner = screen.getByRole('progressbar');
    expect([css(spinner).width, css(spinner).height]).toEqual(['20px', '20px']);
    expect(spinner.querySelector('circle')!.getAttribute('style')).toContain(LIGHT_COLORS.tintText);
  });
});

describe('Field', () => {
  it('labels its input and passes every other property on, the caller style last', () => {
    const onChangeText = jest.fn();
    render(
      <Field
        label="Email"
        value="a"
        onChangeText={onChangeText}
        placeholder="you"
        maxLength={5}
        style={{ fontSize: 24 }}
      />,
    );
    expect(css(screen.getByText('Email')).color).toBe('rgb(107, 107, 115)');
    const input = screen.getByLabelText('Email') as HTMLInputElement;
    expect([input.value, input.placeholder, input.maxLength]).toEqual(['a', 'you', 5]);
    expect(css(input).fontSize).toBe('24px');
    expect(hex(css(input).backgroundColor)).toBe(LIGHT_COLORS.input);
    fireEvent.change(input, { target: { value: 'ab' } });
    expect(onChangeText).toHaveBeenCalledWith('ab');
  });
});

describe('Notice', () => {
  it.each([
    [undefined, LIGHT_COLORS.card, LIGHT_COLORS.secondary],
    ['info', LIGHT_COLORS.card, LIGHT_COLORS.secondary],
    ['error', LIGHT_COLORS.noticeBackground, LIGHT_COLORS.warning],
  ] as const)('tone %s: background %s, text %s', (tone, background, color) => {
    render(<Notice tone={tone}>Something happened</Notice>);
    const text = screen.getByText('Something happened');
    expect(hex(css(text).color)).toBe(color);
    expect(hex(css(text.parentElement!).backgroundColor)).toBe(background);
  });

  it('says an error once through the page’s live region when it shows and when its words change, and nothing else', () => {
    const said = jest.spyOn(announcer, 'announce').mockImplementation(() => undefined);
    const { rerender, container } = render(<Notice tone="error">{"Couldn't save the note"}</Notice>);
    rerender(<Notice tone="error">{"Couldn't save the note"}</Notice>);
    rerender(<Notice tone="error">Couldn't archive: {'offline'}</Notice>);
    rerender(<Notice>Starting on Studio Mac…</Notice>);
    expect(said.mock.calls).toEqual([["Couldn't save the note"], ["Couldn't archive: offline"]]);
    expect(container.querySelector('[aria-live]')).toBeNull();
    said.mockRestore();
  });

  it('says an error of a screen beneath another once that screen comes to the front', () => {
    const said = jest.spyOn(announcer, 'announce').mockImplementation(() => undefined);
    const listeners: Record<string, () => void> = {};
    let focused = false;
    const navigation = {
      isFocused: () => focused,
      addListener: (type: string, listener: () => void) => {
        listeners[type] = listener;
        return () => undefined;
      },
    };
    render(
      <NavigationContext.Provider value={navigation as never}>
        <Notice tone="error">{"Couldn't load alerts: offline"}</Notice>
      </NavigationContext.Provider>,
    );
    expect(said).not.toHaveBeenCalled();
    for (const [type, now] of [
      ['focus', true],
      ['blur', false],
      ['focus', true],
    ] as const) {
      focused = now;
      act(() => listeners[type]());
    }
    expect(said.mock.calls).toEqual([["Couldn't load alerts: offline"]]);
    said.mockRestore();
  });
});

describe('Section', () => {
  it('shows its title in upper case above a card body', () => {
    render(
      <Section title="Your computers">
        <Text>inside</Text>
      </Section>,
    );
    expect(screen.getByText('YOUR COMPUTERS')).toBeTruthy();
    const body = screen.getByText('inside').parentElement!;
    expect(hex(css(body).backgroundColor)).toBe(LIGHT_COLORS.card);
    expect([css(body).overflowX, css(body).overflowY]).toEqual(['hidden', 'hidden']);
  });
});

describe('Row', () => {
  it('without onPress has no role and ignores presses', () => {
    render(<Row title="Plain" detail="detail" />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getByText('detail')).toBeTruthy();
  });

  it('with onPress is a button that runs it', () => {
    const onPress = jest.fn();
    render(<Row title="Open" onPress={onPress} accessibilityHint="Opens it" />);
    const row = screen.getByRole('button');
    fireEvent.click(row);
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  it('while busy stays the same focused button, says so and takes no press', () => {
    const onPress = jest.fn();
    const { rerender } = render(<Row title="Pixel 8" detail="Gets your alerts" onPress={onPress} />);
    const row = screen.getByRole('button');
    act(() => row.focus());
    rerender(<Row title="Pixel 8" detail="Removing…" onPress={onPress} busy />);
    expect(screen.getByRole('button')).toBe(row);
    expect(document.activeElement).toBe(row);
    expect(row.getAttribute('aria-busy')).toBe('true');
    expect(row.hasAttribute('disabled')).toBe(false);
    fireEvent.click(row);
    expect(onPress).not.toHaveBeenCalled();

    rerender(<Row title="Pixel 8" detail="Gets your alerts" onPress={onPress} />);
    expect(document.activeElement).toBe(row);
    expect(row.getAttribute('aria-busy')).toBeNull();
    fireEvent.click(row);
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  it.each([
    [false, '1px'],
    [true, '0px'],
  ])('last=%s draws a bottom line of %s', (last, width) => {
    render(<Row title="A" last={last} />);
    const row = screen.getByText('A').parentElement!;
    expect(css(row).borderBottomWidth || '0px').toBe(width);
  });

  it.each([
    [true, LIGHT_COLORS.tint],
    [false, LIGHT_COLORS.text],
  ])('accent=%s colours the title %s', (accent, color) => {
    render(<Row title="A" accent={accent} />);
    expect(hex(css(screen.getByText('A')).color)).toBe(color);
  });

  it('takes the dark colours once the appearance is dark', () => {
    render(<Row title="A" accent />);
    act(() => setAppearance('dark'));
    expect(hex(css(screen.getByText('A')).color)).toBe(DARK_COLORS.tint);
  });
});

describe('useWide', () => {
  function Width() {
    return <Text>{useWide() ? 'wide' : 'narrow'}</Text>;
  }

  it.each([
    [759, 'narrow'],
    [760, 'wide'],
    [1200, 'wide'],
  ])('at %i wide the window is %s', (width, word) => {
    render(<Width />);
    act(() => {
      // jsdom has no layout: the window's width is what the page's library reads on a resize.
      Object.defineProperty(document.documentElement, 'clientWidth', { configurable: true, value: width });
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.getByText(word)).toBeTruthy();
  });
});
