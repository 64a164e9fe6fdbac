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

describe('signing this window out', () => {
  const { supabase, endLocalSession, sessionStorageKey: keyOf } = require('../client') as typeof import('../client');
  const { encryptedStorage } = require('../encryptedStorage') as typeof import('../encryptedStorage');
  const { backendUrl } = require('../../config') as typeof import('../../config');
  const stored = {
    access_token: 'h.e30.sig',
    refresh_token: 'r1',
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    user: { id: 'u1', email: 'u1@x.test' },
  };
  // Enough of an answer for the client (jsdom has no Response).
  const reply = (status: number, body = '') => {
    const res = {
      ok: status >= 200 && status < 300,
      status,
      headers: { get: () => null },
      json: async () => JSON.parse(body),
      text: async () => body,
      clone: () => res,
    };
    return Promise.resolve(res as unknown as Response);
  };
  let realFetch: typeof fetch;
  beforeEach(() => (realFetch = globalThis.fetch));
  afterEach(() => (globalThis.fetch = realFetch));

  it.each([
    ['takes the sign-out', () => reply(204), true],
    ['no longer knows the sign-in', () => reply(403, '{"code":403,"msg":"session_not_found"}'), true],
    ['fails', () => reply(500, '{"code":500,"msg":"boom"}'), false],
    ['cannot be reached', () => Promise.reject(new TypeError('Failed to fetch')), false],
  ])('ends the session when the backend %s, and answers whether it was told', async (_name, logout, told) => {
    await encryptedStorage.setItem(keyOf(backendUrl), JSON.stringify(stored));
    expect((await supabase.auth.getSession()).data.session?.user.id).toBe('u1');
    const asked: string[] = [];
    globalThis.fetch = ((input: RequestInfo | URL) => {
      asked.push(String(input));
      return logout();
    }) as typeof fetch;
    const events: string[] = [];
    const { data } = supabase.auth.onAuthStateChange((event) => void events.push(event));

    expect(await endLocalSession()).toBe(told);
    expect(asked).toEqual([expect.stringMatching(/\/auth\/v1\/logout\?scope=local$/)]);
    expect((await supabase.auth.getSession()).data.session).toBeNull();
    expect(events).toContain('SIGNED_OUT');
    data.subscription.unsubscribe();
  });
});
