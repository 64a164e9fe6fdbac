import { DarkTheme, DefaultTheme } from 'expo-router';

export type Scheme = 'light' | 'dark';

export const LIGHT_COLORS = {
  background: '#F2F2F7',
  card: '#FFFFFF',
  text: '#111114',
  secondary: '#6B6B73',
  border: '#E3E3E8',
  tint: '#15803D',
  tintText: '#FFFFFF',
  danger: '#D93025',
  warning: '#B26A00',
  warningText: '#FFFFFF',
  success: '#1E8E3E',
  noticeBackground: '#FFF4E0',
  input: '#FFFFFF',
  rank1: '#E8B100',
  rank1Text: '#2B1F00',
  rank2: '#C3CAD2',
  rank2Text: '#1F2328',
  rank3: '#B8692C',
  rank3Text: '#FFFFFF',
} as const;

export type Colors = { readonly [K in keyof typeof LIGHT_COLORS]: string };

export const DARK_COLORS: Colors = {
  background: '#000000',
  card: '#1C1C1E',
  text: '#F2F2F7',
  secondary: '#9A9AA2',
  border: '#2C2C2E',
  tint: '#3DDC84',
  tintText: '#06210F',
  danger: '#FF6B5E',
  warning: '#FFB547',
  warningText: '#2B1A00',
  success: '#5BD17A',
  noticeBackground: '#2E2410',
  input: '#1C1C1E',
  rank1: '#F5C542',
  rank1Text: '#2B1F00',
  rank2: '#AEB6BF',
  rank2Text: '#15181C',
  rank3: '#D98A4E',
  rank3Text: '#2A1405',
};

export function colorsFor(scheme: Scheme): Colors {
  return scheme === 'dark' ? DARK_COLORS : LIGHT_COLORS;
}

export type NavigationTheme = typeof DefaultTheme;

function themeFor(scheme: Scheme): NavigationTheme {
  const base = scheme === 'dark' ? DarkTheme : DefaultTheme;
  const c = colorsFor(scheme);
  return {
    ...base,
    colors: {
      primary: c.text,
      background: c.background,
      card: c.background,
      text: c.text,
      border: c.border,
      notification: c.danger,
    },
  };
}

// Built once per scheme so the router's theme provider sees a stable value between renders.
const THEMES: Record<Scheme, NavigationTheme> = { light: themeFor('light'), dark: themeFor('dark') };

/** The router's default theme for the scheme, recoloured from the scheme's colour table. */
export function navigationTheme(scheme: Scheme): NavigationTheme {
  return THEMES[scheme];
}
