import { useSyncExternalStore } from 'react';

import { type Colors, type Scheme, colorsFor } from './colors';

export type Appearance = 'light' | 'dark' | 'system';

export const APPEARANCE_KEY = 'quorvex.appearance';
const DARK_QUERY = '(prefers-color-scheme: dark)';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Storage can be refused outright (privacy settings); the system's scheme then applies.
    return null;
  }
}

/** The stored choice; anything but exactly "light" or "dark" counts as following the system. */
export function getAppearance(): Appearance {
  let stored: string | null;
  try {
    stored = storage()?.getItem(APPEARANCE_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

let current: Appearance = getAppearance();
const listeners = new Set<() => void>();

/** Stores the choice (the key's absence for `system`) and recolours every shown screen. */
export function setAppearance(choice: Appearance): void {
  const s = storage();
  try {
    if (choice === 'system') s?.removeItem(APPEARANCE_KEY);
    else s?.setItem(APPEARANCE_KEY, choice);
  } catch {
    // A full or refused storage still switches the page for this session.
  }
  applyAppearance(choice);
}

/** Makes `choice` the one in force and tells every subscriber to read the scheme again. */
export function applyAppearance(choice: Appearance = getAppearance()): void {
  current = choice;
  for (const listener of [...listeners]) listener();
}

// One query object for every reader: making one per call cost more than the render that asked. A page
// (or a test) that swaps matchMedia gets a fresh one.
let media: { of: typeof window.matchMedia; query: MediaQueryList } | null = null;

function systemQuery(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  if (media?.of !== window.matchMedia) media = { of: window.matchMedia, query: window.matchMedia(DARK_QUERY) };
  return media.query;
}

let watched: MediaQueryList | null = null;
// While the system's scheme is watched, what it last said: reading `matches` brings the page's style up to
// date first, and every render of every coloured component asks.
let systemDark = false;

const notify = () => {
  systemDark = watched?.matches ?? false;
  for (const listener of [...listeners]) listener();
};

// Every subscriber shares one listener on the system's scheme, there while any is subscribed.
function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) {
    watched = systemQuery();
    systemDark = watched?.matches ?? false;
    watched?.addEventListener?.('change', notify);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    watched?.removeEventListener?.('change', notify);
    watched = null;
  };
}

function currentScheme(): Scheme {
  if (current !== 'system') return current;
  const query = systemQuery();
  const dark = query && query === watched ? systemDark : query?.matches;
  return dark ? 'dark' : 'light';
}

/** The scheme in force; re-renders at once when the choice or the system's scheme changes. */
export function useAppScheme(): Scheme {
  return useSyncExternalStore(subscribe, currentScheme, currentScheme);
}

export const useScheme = useAppScheme;

export function useColors(): Colors {
  return colorsFor(useAppScheme());
}
