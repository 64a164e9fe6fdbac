// The session context against a fake backend client and host: the first lookup, the auth events, the end
// of a user's scope, what the sign-in screen is told, sign-in registration once per appearance of a user
// id, and the sign-in list operations.
import { act, render } from '@testing-library/react';

type AuthCallback = (event: string, session: unknown) => void;

const mockAuth = {
  getSession: jest.fn(),
  signOut: jest.fn(() => Promise.resolve({ error: null })),
  listeners: [] as AuthCallback[],
  onAuthStateChange: jest.fn((cb: AuthCallback) => {
    mockAuth.listeners.push(cb);
    return {
      data: { subscription: { unsubscribe: () => mockAuth.listeners.splice(mockAuth.listeners.indexOf(cb), 1) } },
    };
  }),
};
const mockRpc = jest.fn();
const mockHeaders: [string, string][] = [];
const mockThisComputer = jest.fn();
const mockEndLocalSession = jest.fn<Promise<void>, []>();
const mockTell = jest.fn<Promise<boolean>, [unknown]>();
let mockKeyInHand = true;
let mockUnreadable = false;
const mockStorage = {
  keyInHand: () => mockKeyInHand,
  inMemory: () => false,
  dropStored: jest.fn(() => Promise.resolve()),
  droppedUnreadable: () => mockUnreadable,
  onKeyLate: () => () => undefined,
};

// Getters: the module under test is imported before this file's constants are set.
jest.mock('../../backend/client', () => ({
  supabase: {
    get auth() {
      return mockAuth;
    },
    rpc: (...args: unknown[]) => {
      const answer = mockRpc(...args) as Promise<unknown>;
      return Object.assign(answer, {
        setHeader: (name: string, value: string) => {
          mockHeaders.push([name, value]);
          return answer;
        },
      });
    },
  },
  endLocalSession: () => mockEndLocalSession(),
  tellSignedOut: (held: unknown) => mockTell(held),
  sessionStorageKey: () => 'sb-test-auth-token',
}));
jest.mock('../../backend/encryptedStorage', () => ({
  get encryptedStorage() {
    return mockStorage;
  },
}));
jest.mock('../../host/bridge', () => ({ thisComputer: () => mockThisComputer(), inDesktopApp: true }));

import {
  endOtherSignIns,
  endSignIn,
  keepDraft,
  loadSignIns,
  registerSignIn,
  SessionProvider,
  takeDraft,
  useSession,
  type SessionContextValue,
} from '..';
import { onUserEnd } from '../userScope';
import { BACKEND_NOT_TOLD, NOT_KEPT, SIGNED_OUT_ELSEWHERE, SIGNED_OUT_WITH_DRAFT } from '../wording';

const COMPUTER = { name: 'STUDIO', os: 'windows', app_version: '0.2.39', machine_key: 'ab'.repeat(32) };
/** An access token of the sign-in `signInId`, as far as the page reads one. */
const jwt = (signInId: string, n = 1) =>
  `h.${Buffer.from(JSON.stringify({ session_id: signInId, n })).toString('base64url')}.sig`;
const session = (userId: string, token = 't') => ({
  access_token: token,
  user: { id: userId, email: `${userId}@x.test` },
});
const registrations = () => mockRpc.mock.calls.filter(([name]) => name === 'register_sign_in');

let warn: jest.SpyInstance;
beforeEach(() => {
  mockAuth.listeners = [];
  mockEndLocalSession.mockReset().mockImplementation(async () => {
    for (const cb of [...mockAuth.listeners]) cb('SIGNED_OUT', null);
  });
  mockTell.mockReset().mockResolvedValue(true);
  mockKeyInHand = true;
  mockUnreadable = false;
  localStorage.clear();
  mockAuth.getSession.mockResolvedValue({ data: { session: null }, error: null });
  mockRpc.mockReset().mockResolvedValue({ data: null, error: null });
  mockHeaders.length = 0;
  mockStorage.dropStored.mockClear();
  mockThisComputer.mockReset().mockResolvedValue(COMPUTER);
  warn = jest.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

function mount() {
  const seen: SessionContextValue[] = [];
  function Probe() {
    seen.push(useSession());
    return null;
  }
  const view = render(
    <SessionProvider>
      <Probe />
    </SessionProvider>,
  );
  return { seen, now: () => seen[seen.length - 1], view };
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const emit = (event: string, s: unknown) => act(() => mockAuth.listeners.forEach((cb) => cb(event, s)));

describe('SessionProvider', () => {
  it('is loading until the first lookup settles, then holds the stored session', async () => {
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1') }, error: null });
    const { seen, now } = mount();
    expect(seen[0]).toMatchObject({ session: null, isLoading: true, push: { status: 'idle' } });
    await flush();
    expect(now()).toMatchObject({ isLoading: false, session: { user: { id: 'u1' } } });
  });

  it('ends loading signed out when the lookup fails', async () => {
    mockAuth.getSession.mockRejectedValue(new Error('storage broken'));
    const { now } = mount();
    await flush();
    expect(now()).toMatchObject({ isLoading: false, session: null });
  });

  it('registers once per appearance of a user id, not on token refreshes', async () => {
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1') }, error: null });
    const { now } = mount();
    await flush();
    expect(registrations()).toHaveLength(1);
    await emit('TOKEN_REFRESHED', session('u1', 't2'));
    await flush();
    expect(now().session).toMatchObject({ access_token: 't2' });
    expect(registrations()).toHaveLength(1);
    await emit('SIGNED_OUT', null);
    expect(now().session).toBeNull();
    await emit('SIGNED_IN', session('u1', 't3'));
    await flush();
    expect(registrations()).toHaveLength(2);
    expect(registrations()[1]).toEqual([
      'register_sign_in',
      {
        p_kind: 'desktop',
        p_name: 'STUDIO',
        p_os: 'windows',
        p_app_version: '0.2.39',
        p_machine_key: COMPUTER.machine_key,
        p_channel_id: null,
      },
    ]);
  });

  it('signs out locally before the backend is told, and tells it of the session held', async () => {
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1') }, error: null });
    const { now } = mount();
    await flush();
    let tell: (told: boolean) => void = () => {};
    mockTell.mockImplementation(() => new Promise((r) => (tell = r)));
    let out: Promise<void> = Promise.resolve();
    await act(async () => {
      out = now().signOut();
    });
    await flush();
    expect(mockEndLocalSession).toHaveBeenCalledTimes(1);
    expect(now().session).toBeNull();
    expect(mockTell).toHaveBeenCalledWith(session('u1'));
    await act(async () => {
      tell(true);
      await out;
    });
  });

  it('stops listening when it ends', async () => {
    const { view } = mount();
    await flush();
    view.unmount();
    expect(mockAuth.listeners).toHaveLength(0);
  });

  it('useSession fails outside the provider', () => {
    jest.spyOn(console, 'error').mockImplementation(() => {});
    function Lost() {
      useSession();
      return null;
    }
    expect(() => render(<Lost />)).toThrow('useSession must be used inside <SessionProvider>');
  });
});

describe('the end of a user', () => {
  let ran: (string | null)[];
  let off: () => void;
  let shown: () => SessionContextValue;
  beforeEach(async () => {
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1') }, error: null });
    shown = mount().now;
    ran = [];
    // What the screens show when a reset runs: the ended user is still in front.
    off = onUserEnd(() => ran.push(shown().session?.user.id ?? null));
    await flush();
  });
  afterEach(() => off());

  it.each([
    ['a sign-out', null],
    ['another user', session('u2')],
  ])('runs the resets at %s, before the screens see it', async (_name, next) => {
    await emit('TOKEN_REFRESHED', session('u1', 't2'));
    expect(ran).toEqual([]);
    await emit(next ? 'SIGNED_IN' : 'SIGNED_OUT', next);
    expect(ran).toEqual(['u1']);
    expect(shown().session).toEqual(next);
    // A user appearing where nobody was signed in ends nobody.
    await emit('SIGNED_IN', session('u3'));
    expect(ran).toEqual(next ? ['u1', 'u2'] : ['u1']);
  });

  it('tells why on a sign-out nobody asked for, and keeps a draft for the same user only', async () => {
    const stash = onUserEnd(() => keepDraft({ user: 'u1', item: 'i1', note: 'half a thought' }));
    await emit('SIGNED_OUT', null);
    stash();
    expect(shown().notice).toBe(SIGNED_OUT_WITH_DRAFT);
    await emit('SIGNED_IN', session('u1', 't9'));
    expect(shown().notice).toBeNull();
    expect(takeDraft('u1', 'i1')).toMatchObject({ note: 'half a thought' });

    keepDraft({ user: 'u1', item: 'i1', note: 'again' });
    await emit('SIGNED_OUT', null);
    expect(shown().notice).toBe(SIGNED_OUT_WITH_DRAFT);
    await emit('SIGNED_IN', session('u2'));
    await emit('SIGNED_OUT', null);
    expect(shown().notice).toBe(SIGNED_OUT_ELSEWHERE);
    await emit('SIGNED_IN', session('u1', 't10'));
    expect(takeDraft('u1', 'i1')).toBeNull();
  });

  it.each([
    ['the backend was told', true, null],
    ['the backend could not be told', false, BACKEND_NOT_TOLD],
  ])('says nothing of a sign-out the user asked for, unless %s; drafts go', async (_name, told, notice) => {
    mockTell.mockResolvedValue(told);
    keepDraft({ user: 'u1', item: 'i1', note: 'unsaved' });
    await act(() => shown().signOut());
    expect(ran).toEqual(['u1']);
    expect(shown().notice).toBe(notice);
    expect(takeDraft('u1', 'i1')).toBeNull();
  });
});

describe('the first session check', () => {
  it.each([
    ['no key is in hand', false, NOT_KEPT],
    ['the key is in hand', true, null],
  ])('without a stored session, when %s, tells %j', async (_name, keyInHand, notice) => {
    mockKeyInHand = keyInHand;
    const { now } = mount();
    await flush();
    expect(now()).toMatchObject({ isLoading: false, session: null, notice });
  });
});

describe('this computer’s sign-in', () => {
  const ended = () => mockRpc.mock.calls.filter(([name]) => name === 'end_sign_in').map(([, args]) => args);
  const noted = () => JSON.parse(localStorage.getItem('quorvex.sign_in') ?? 'null');

  async function signIn(userId: string, signInId: string) {
    await emit('SIGNED_IN', session(userId, jwt(signInId)));
    await flush();
    await flush();
  }

  it('ends every sign-in a user left open here when they sign in again, also after other users', async () => {
    const { now } = mount();
    await flush();
    await signIn('u1', 's1');
    expect(noted()).toEqual({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s1'] } });
    // Signed out while the backend could not be told: s1 is still alive there.
    mockTell.mockResolvedValue(false);
    await act(() => now().signOut());
    expect(noted()).toEqual({ disk: null, open: { u1: ['s1'] } });
    await signIn('u2', 's2');
    await act(() => now().signOut());
    expect(ended()).toEqual([]);
    expect(noted()).toEqual({ disk: null, open: { u1: ['s1'], u2: ['s2'] } });

    mockRpc.mockImplementation((name: string, args: { p_session_id?: string }) =>
      Promise.resolve({
        data: null,
        error: name === 'end_sign_in' && args.p_session_id === 's1' ? { message: 'offline' } : null,
      }),
    );
    await signIn('u1', 's3');
    expect(ended()).toEqual([{ p_session_id: 's1' }]);
    // Not ended this time: tried again at the user's sign-out, and at their next sign-in.
    expect(noted().open.u1).toEqual(['s1', 's3']);
    mockTell.mockResolvedValue(true);
    await act(() => now().signOut());
    expect(ended()).toHaveLength(2);
    expect(noted().open.u1).toEqual(['s1']);
    mockRpc.mockResolvedValue({ data: null, error: null });
    await signIn('u1', 's4');
    expect(ended()).toHaveLength(3);
    expect(noted()).toEqual({ disk: { user: 'u1', id: 's4' }, open: { u1: ['s4'], u2: ['s2'] } });
    // A refreshed token of the same sign-in ends nothing.
    await emit('TOKEN_REFRESHED', session('u1', jwt('s4', 2)));
    await flush();
    expect(ended()).toHaveLength(3);
  });

  it('reads what an earlier version noted', async () => {
    localStorage.setItem('quorvex.sign_in', JSON.stringify({ user: 'u1', id: 's1' }));
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1', jwt('s2')) }, error: null });
    mount();
    await flush();
    await flush();
    expect(ended()).toEqual([{ p_session_id: 's1' }]);
    expect(noted()).toEqual({ disk: { user: 'u1', id: 's2' }, open: { u1: ['s2'] } });
  });

  it('kept in memory only, leaves the stored session, and ends and removes it at its own user’s sign-out only', async () => {
    const { now } = mount();
    await flush();
    // The next start cannot have the key; the stored session is u1's.
    mockKeyInHand = false;
    localStorage.setItem('quorvex.sign_in', JSON.stringify({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s1'] } }));
    await signIn('u2', 's2');
    await act(() => now().signOut());
    expect(ended()).toEqual([]);
    expect(mockStorage.dropStored).not.toHaveBeenCalled();
    expect(noted()).toEqual({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s1'] } });

    await signIn('u1', 's3');
    expect(ended()).toEqual([]);
    expect(noted()).toEqual({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s1', 's3'] } });
    await act(() => now().signOut());
    // Ended with the token of the sign-in signed out, before the backend is told of that one.
    expect(ended()).toEqual([{ p_session_id: 's1' }]);
    expect(mockHeaders).toEqual([['Authorization', `Bearer ${jwt('s3')}`]]);
    expect(mockTell).toHaveBeenCalledTimes(2);
    expect(mockStorage.dropStored).toHaveBeenCalledTimes(1);
    expect(noted()).toEqual({ disk: null, open: {} });
  });

  it('forgets every sign-in of an account deleted here, and tells nothing more', async () => {
    const { now } = mount();
    await flush();
    await signIn('u1', 's1');
    localStorage.setItem(
      'quorvex.sign_in',
      JSON.stringify({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s0', 's1'], u2: ['s2'] } }),
    );
    expect(await act(() => now().deleteAccount())).toBeNull();
    expect(mockRpc.mock.calls.map(([name]) => name)).toContain('delete_account');
    expect(ended()).toEqual([]);
    expect(mockTell).not.toHaveBeenCalled();
    expect(mockStorage.dropStored).toHaveBeenCalledTimes(1);
    expect(noted()).toEqual({ disk: null, open: { u2: ['s2'] } });
    expect(now()).toMatchObject({ session: null, notice: null });
  });

  it.each([
    ['a sign-out the backend was told of', true],
    ['a sign-out nobody asked for', null],
  ])('forgets the noted one after %s', async (_name, told) => {
    const { now } = mount();
    await flush();
    await signIn('u1', 's1');
    if (told === null) await emit('SIGNED_OUT', null);
    else await act(() => now().signOut());
    expect(noted()).toEqual({ disk: null, open: {} });
    await signIn('u1', 's2');
    expect(ended()).toEqual([]);
  });

  it.each([
    ['ended since', false, SIGNED_OUT_ELSEWHERE, {}],
    ['found unreadable', true, null, { u1: ['s1'] }],
  ])('at a start without the session stored before, says why when it was %s', async (_n, unreadable, notice, open) => {
    localStorage.setItem('quorvex.sign_in', JSON.stringify({ disk: { user: 'u1', id: 's1' }, open: { u1: ['s1'] } }));
    mockUnreadable = unreadable;
    const { now } = mount();
    await flush();
    expect(now()).toMatchObject({ session: null, notice });
    expect(noted()).toEqual({ disk: null, open });
  });
});

describe('registerSignIn', () => {
  it.each([
    ['the host call fails', null],
    ['the host answers something else', 'not a record'],
    ['the host answers wrong types', { name: 5, os: null, app_version: 1, machine_key: {} }],
  ])('when %s, still registers with the fallback record', async (_name, answer) => {
    mockThisComputer.mockResolvedValue(answer);
    await registerSignIn();
    expect(registrations()[0][1]).toMatchObject({ p_name: null, p_os: '', p_app_version: '', p_machine_key: null });
  });

  it.each([
    [
      'a backend error',
      () => mockRpc.mockResolvedValue({ data: null, error: { message: 'permission denied' } }),
      'permission denied',
    ],
    ['a failure on the way', () => mockRpc.mockRejectedValue(new Error('offline')), expect.any(Error)],
  ])('only logs %s', async (_name, arrange, detail) => {
    arrange();
    await expect(registerSignIn()).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('Sign-in not recorded:', detail);
  });
});

describe('sign-in list operations', () => {
  it('load, end one and end the others through their procedures', async () => {
    mockRpc.mockResolvedValue({ data: [{ id: 's1' }], error: null });
    expect(await loadSignIns()).toEqual({ data: [{ id: 's1' }], error: null });
    expect(await endSignIn('s2')).toBeNull();
    expect(await endOtherSignIns()).toBeNull();
    expect(mockRpc.mock.calls).toEqual([
      ['my_sign_ins'],
      ['end_sign_in', { p_session_id: 's2' }],
      ['end_other_sign_ins'],
    ]);
  });

  it('answer the backend message instead of throwing', async () => {
    mockRpc.mockResolvedValue({ data: null, error: { message: 'JWT expired' } });
    expect(await loadSignIns()).toEqual({ data: null, error: 'JWT expired' });
    expect(await endSignIn('s2')).toBe('JWT expired');
    expect(await endOtherSignIns()).toBe('JWT expired');
  });

  it('treats a list answer that is not a list as an error', async () => {
    mockRpc.mockResolvedValue({ data: { id: 's1' }, error: null });
    expect(await loadSignIns()).toEqual({ data: null, error: 'The sign-in list could not be read.' });
  });
});
