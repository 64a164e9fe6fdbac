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
  const {
    supabase,
    endLocalSession,
    tellSignedOut,
    sessionStorageKey: keyOf,
  } = require('../client') as typeof import('../client');
  const { encryptedStorage } = require('../encryptedStorage') as typeof import('../encryptedStorage');
  const { backendUrl } = require('../../config') as typeof import('../../config');
  const inSeconds = (s: number) => Math.floor(Date.now() / 1000) + s;
  const stored = {
    access_token: 'h.e30.sig',
    refresh_token: 'r1',
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: inSeconds(3600),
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
  let asked: string[];
  const answer = (by: (url: string) => Promise<Response>) => {
    globalThis.fetch = ((input: RequestInfo | URL) => {
      asked.push(String(input));
      return by(String(input));
    }) as typeof fetch;
  };
  beforeEach(() => {
    realFetch = globalThis.fetch;
    asked = [];
  });
  afterEach(() => (globalThis.fetch = realFetch));

  it('ends the session at once, asking nothing of the backend', async () => {
    await encryptedStorage.setItem(keyOf(backendUrl), JSON.stringify(stored));
    expect((await supabase.auth.getSession()).data.session?.user.id).toBe('u1');
    answer(() => new Promise(() => {}));
    const events: string[] = [];
    const { data } = supabase.auth.onAuthStateChange((event) => void events.push(event));

    await endLocalSession();
    expect(asked).toEqual([]);
    expect((await supabase.auth.getSession()).data.session).toBeNull();
    expect(events).toContain('SIGNED_OUT');
    data.subscription.unsubscribe();
  });

  it.each([
    ['takes the sign-out', () => reply(204), true],
    ['no longer knows the sign-in', () => reply(403, '{"code":403,"msg":"session_not_found"}'), true],
    ['fails', () => reply(500, '{"code":500,"msg":"boom"}'), false],
    ['cannot be reached', () => Promise.reject(new TypeError('Failed to fetch')), false],
  ])(
    'tells the backend of a session ended here when it %s, and answers whether it was told',
    async (_n, logout, told) => {
      answer(logout);
      expect(await tellSignedOut(stored as never)).toBe(told);
      expect(asked).toEqual([expect.stringMatching(/\/auth\/v1\/logout\?scope=local$/)]);
    },
  );

  it.each([
    ['renews a token that has run out before it signs out with it', () => reply(200, JSON.stringify(stored)), true, 2],
    [
      'has nothing to tell when the renewal finds the sign-in ended',
      () => reply(400, '{"code":400,"error_code":"session_not_found","msg":"gone"}'),
      true,
      1,
    ],
  ])('%s', async (_n, refresh, told, calls) => {
    answer((url) => (url.includes('/token') ? refresh() : reply(204)));
    expect(await tellSignedOut({ ...stored, expires_at: inSeconds(-60) } as never)).toBe(told);
    expect(asked).toHaveLength(calls);
    expect(asked[0]).toMatch(/\/auth\/v1\/token\?grant_type=refresh_token$/);
    // The renewed session is not saved: the window stays signed out.
    expect((await supabase.auth.getSession()).data.session).toBeNull();
  });
});
