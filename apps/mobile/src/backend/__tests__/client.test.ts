// The one client: its storage key, and the refresh following the page's visibility.
import { sessionStorageKey } from '../client';

describe('sessionStorageKey', () => {
  it.each([
    ['https://abcdefghij.supabase.co', 'sb-abcdefghij-auth-token'],
    ['http://127.0.0.1:54321', 'sb-127-auth-token'],
    ['https://localhost/', 'sb-localhost-auth-token'],
  ])('%s keeps the session under %s', (url, key) => {
    expect(sessionStorageKey(url)).toBe(key);
  });
});

describe('token refresh by page activity', () => {
  let visibility: DocumentVisibilityState = 'visible';
  beforeAll(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  });

  it('starts the refresh when the page becomes visible and stops it otherwise', () => {
    const { supabase } = require('../client') as typeof import('../client');
    const start = jest.spyOn(supabase.auth, 'startAutoRefresh').mockResolvedValue();
    const stop = jest.spyOn(supabase.auth, 'stopAutoRefresh').mockResolvedValue();
    expect(start).not.toHaveBeenCalled();
    for (const state of ['hidden', 'visible', 'prerender'] as DocumentVisibilityState[]) {
      visibility = state;
      document.dispatchEvent(new Event('visibilitychange'));
    }
    expect(start).toHaveBeenCalledTimes(1);
    expect(stop).toHaveBeenCalledTimes(2);
  });
});
