import { act, render, screen } from '@testing-library/react';
import { Text } from 'react-native';

import {
  APPEARANCE_KEY,
  DARK_COLORS,
  LIGHT_COLORS,
  applyAppearance,
  getAppearance,
  navigationTheme,
  setAppearance,
  useColors,
  useScheme,
} from '..';
import { DarkTheme, DefaultTheme } from 'expo-router';
import { hex } from '../../testing/style';

// A system colour scheme that the test can switch, as the web engine's media query would.
function fakeSystem(dark: boolean) {
  const listeners = new Set<() => void>();
  const state = { dark };
  window.matchMedia = ((media: string) => ({
    media,
    get matches() {
      return state.dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  })) as unknown as typeof window.matchMedia;
  return {
    switchTo(next: boolean) {
      state.dark = next;
      listeners.forEach((l) => l());
    },
    listeners,
  };
}

function Probe() {
  const c = useColors();
  return <Text style={{ color: c.text, backgroundColor: c.background }}>{useScheme()}</Text>;
}

beforeEach(() => {
  localStorage.clear();
  applyAppearance();
});

describe('appearance choice', () => {
  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['Dark', 'system'],
    ['LIGHT', 'system'],
    ['', 'system'],
    ['sepia', 'system'],
  ])('stored %j reads as %s', (stored, choice) => {
    if (stored !== null) localStorage.setItem(APPEARANCE_KEY, stored);
    expect(getAppearance()).toBe(choice);
  });

  it('stores light and dark, and removes the key for system', () => {
    setAppearance('dark');
    expect(localStorage.getItem(APPEARANCE_KEY)).toBe('dark');
    setAppearance('light');
    expect(localStorage.getItem(APPEARANCE_KEY)).toBe('light');
    setAppearance('system');
    expect(localStorage.getItem(APPEARANCE_KEY)).toBeNull();
  });

  it('recolours a shown screen at once when the choice changes', () => {
    fakeSystem(false);
    render(<Probe />);
    const text = screen.getByText('light');
    expect(hex(getComputedStyle(text).backgroundColor)).toBe(LIGHT_COLORS.background);

    act(() => setAppearance('dark'));
    expect(text.textContent).toBe('dark');
    expect(hex(getComputedStyle(text).backgroundColor)).toBe(DARK_COLORS.background);
    expect(hex(getComputedStyle(text).color)).toBe(DARK_COLORS.text);

    act(() => setAppearance('light'));
    expect(text.textContent).toBe('light');
  });

  it('follows the system scheme live only while the choice is system', () => {
    const system = fakeSystem(false);
    const { unmount } = render(<Probe />);
    const text = screen.getByText('light');

    act(() => system.switchTo(true));
    expect(text.textContent).toBe('dark');

    act(() => setAppearance('light'));
    act(() => system.switchTo(false));
    act(() => system.switchTo(true));
    expect(text.textContent).toBe('light');

    act(() => setAppearance('system'));
    expect(text.textContent).toBe('dark');

    unmount();
    expect(system.listeners.size).toBe(0);
  });
});

describe('colour tables', () => {
  it('have the same nineteen keys', () => {
    expect(Object.keys(LIGHT_COLORS)).toHaveLength(19);
    expect(Object.keys(DARK_COLORS)).toEqual(Object.keys(LIGHT_COLORS));
  });
});

describe('navigationTheme', () => {
  it.each([
    ['light', LIGHT_COLORS, DefaultTheme],
    ['dark', DARK_COLORS, DarkTheme],
  ] as const)('recolours the router theme for %s', (scheme, c, base) => {
    const theme = navigationTheme(scheme);
    expect(theme.colors).toEqual({
      primary: c.text,
      background: c.background,
      card: c.background,
      text: c.text,
      border: c.border,
      notification: c.danger,
    });
    expect(theme.dark).toBe(base.dark);
    expect(theme.fonts).toBe(base.fonts);
  });
});
