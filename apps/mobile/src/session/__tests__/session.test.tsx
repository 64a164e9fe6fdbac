// The session context against a fake backend client and host: the first lookup, the auth events,
// sign-in registration once per appearance of a user id, and the sign-in list operations.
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
const mockThisComputer = jest.fn();

// Getters: the module under test is imported before this file's constants are set.
jest.mock('../../backend/client', () => ({
  supabase: {
    get auth() {
      return mockAuth;
    },
    rpc: (...args: unknown[]) => mockRpc(...args),
  },
}));
jest.mock('../../host/bridge', () => ({ thisComputer: () => mockThisComputer() }));

import {
  endOtherSignIns,
  endSignIn,
  loadSignIns,
  registerSignIn,
  SessionProvider,
  useSession,
  type SessionContextValue,
} from '..';

const COMPUTER = { name: 'STUDIO', os: 'windows', app_version: '0.2.39', machine_key: 'ab'.repeat(32) };
const session = (userId: string, token = 't') => ({
  access_token: token,
  user: { id: userId, email: `${userId}@x.test` },
});
const registrations = () => mockRpc.mock.calls.filter(([name]) => name === 'register_sign_in');

let warn: jest.SpyInstance;
beforeEach(() => {
  mockAuth.listeners = [];
  mockAuth.getSession.mockResolvedValue({ data: { session: null }, error: null });
  mockRpc.mockReset().mockResolvedValue({ data: null, error: null });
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

  it('signs out locally and leaves the session to the SIGNED_OUT event', async () => {
    mockAuth.getSession.mockResolvedValue({ data: { session: session('u1') }, error: null });
    const { now } = mount();
    await flush();
    await act(() => now().signOut());
    expect(mockAuth.signOut).toHaveBeenCalledWith({ scope: 'local' });
    expect(now().session).not.toBeNull();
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
