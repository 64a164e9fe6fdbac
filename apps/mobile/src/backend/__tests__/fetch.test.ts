// The client's HTTP function: successful REST calls reach the write listener; a table call answered
// with "session_ended" signs this page out locally when it was made with the sign-in signed in now; an
// answer that comes after its user's sign-in ended reaches nobody; other answers reach the caller unchanged.
import { endUserScope } from '../../session/userScope';
import { backendFetch, ENDED_SIGN_IN } from '../fetch';

const BASE = 'http://127.0.0.1:54321';

/** An access token of the sign-in `id`, as far as the page reads one. */
const token = (id: string, n = 1) =>
  `h.${Buffer.from(JSON.stringify({ session_id: id, n })).toString('base64url')}.sig`;
const CURRENT = token('s1');
const withToken = (t: string) => ({ headers: new Headers({ Authorization: `Bearer ${t}` }) });

// Enough of a Response for the wrapper: status, and a body that can be read from a copy.
function answer(status: number, body = '', unreadable = false) {
  const res = {
    status,
    body,
    clone: () => ({ text: () => (unreadable ? Promise.reject(new Error('aborted')) : Promise.resolve(body)) }),
  };
  return res as unknown as Response;
}

function setup(res: Response | Error, current: string | null = CURRENT) {
  const writes: [string, string][] = [];
  const signOutLocally = jest.fn(() => Promise.resolve());
  const inner = jest.fn(() => (res instanceof Error ? Promise.reject(res) : Promise.resolve(res)));
  const f = backendFetch(inner as unknown as typeof fetch, {
    listener: () => (method, path) => void writes.push([method, path]),
    currentToken: () => Promise.resolve(current),
    signOutLocally,
  });
  return { f, writes, signOutLocally, inner };
}

// The sign-out is started after the answer was handed on.
const settled = () => new Promise((r) => setTimeout(r, 0));

describe('backendFetch', () => {
  it.each([
    ['a table update', `${BASE}/rest/v1/machines?id=eq.m1`, { method: 'patch' }, ['PATCH', 'machines?id=eq.m1']],
    ['a procedure', `${BASE}/rest/v1/rpc/set_session_note`, { method: 'POST' }, ['POST', 'rpc/set_session_note']],
    ['a read without a method', `${BASE}/rest/v1/events?select=id`, undefined, ['GET', 'events?select=id']],
    ['a HEAD request', new URL(`${BASE}/rest/v1/events`), { method: 'HEAD' }, ['HEAD', 'events']],
    [
      'a request object',
      { url: `${BASE}/rest/v1/channels?id=eq.c`, method: 'DELETE' },
      undefined,
      ['DELETE', 'channels?id=eq.c'],
    ],
  ])('hands %s that succeeded to the write listener', async (_name, input, init, expected) => {
    const res = answer(204);
    const { f, writes } = setup(res);
    expect(await f(input as RequestInfo, init as RequestInit | undefined)).toBe(res);
    expect(writes).toEqual([expected]);
  });

  it.each([
    ['an auth request', `${BASE}/auth/v1/token?grant_type=refresh_token`, 200],
    ['a failed table write', `${BASE}/rest/v1/machines?id=eq.m1`, 400],
    ['a redirect', `${BASE}/rest/v1/machines`, 300],
    ['an informational answer', `${BASE}/rest/v1/machines`, 199],
  ])('does not tell the listener of %s', async (_name, url, status) => {
    const { f, writes } = setup(answer(status));
    await f(url, { method: 'POST' });
    expect(writes).toEqual([]);
  });

  it.each([
    ['403 on a table call', `${BASE}/rest/v1/events`, 403, '{"message":"session_ended"}', true],
    ['401 on a procedure', `${BASE}/rest/v1/rpc/my_sign_ins`, 401, 'session_ended', true],
    ['401 on a sign-in request', `${BASE}/auth/v1/token`, 401, '{"message":"session_ended"}', false],
    ['403 with another reason', `${BASE}/rest/v1/events`, 403, '{"message":"permission denied"}', false],
    ['500 naming the ended session', `${BASE}/rest/v1/events`, 500, 'session_ended', false],
  ])('%s: local sign-out %s', async (_name, url, status, body, signsOut) => {
    const res = answer(status, body);
    const { f, signOutLocally } = setup(res);
    expect(await f(url, withToken(CURRENT))).toBe(res);
    await settled();
    expect(signOutLocally).toHaveBeenCalledTimes(signsOut ? 1 : 0);
  });

  it.each([
    ['a refreshed token of the sign-in signed in now', token('s1', 2), CURRENT, true],
    ['a token of an earlier sign-in', token('s0'), CURRENT, false],
    ['a token of a sign-in while nobody is signed in', CURRENT, null, false],
    ['the publishable key', 'sb_publishable_key', CURRENT, false],
    ['a token that names no sign-in, the one signed in now', 'opaque', 'opaque', true],
  ])('a "session_ended" answer to a request made with %s: local sign-out %s', async (_n, sent, current, out) => {
    const res = answer(403, '{"message":"session_ended"}');
    const { f, signOutLocally } = setup(res, current);
    expect(await f(`${BASE}/rest/v1/events`, withToken(sent))).toBe(res);
    await settled();
    expect(signOutLocally).toHaveBeenCalledTimes(out ? 1 : 0);
  });

  it('lets no answer of a table call reach anybody once its user’s sign-in has ended', async () => {
    let letGo: () => void = () => {};
    const held = new Promise<void>((r) => (letGo = r));
    const writes: string[] = [];
    const signOutLocally = jest.fn(() => Promise.resolve());
    const f = backendFetch(((url: string) => held.then(() => answer(url.includes('/rest/') ? 200 : 403))) as never, {
      listener: () => (_m, path) => void writes.push(path),
      currentToken: () => Promise.resolve(CURRENT),
      signOutLocally,
    });
    const write = f(`${BASE}/rest/v1/rpc/set_checklist_project_order`, { method: 'POST', ...withToken(CURRENT) });
    const auth = f(`${BASE}/auth/v1/logout?scope=local`, { method: 'POST', ...withToken(CURRENT) });
    endUserScope();
    letGo();
    await expect(write).rejects.toThrow(ENDED_SIGN_IN);
    expect((await auth).status).toBe(403);
    expect(writes).toEqual([]);
    // Begun in the new scope, a call is answered as usual.
    expect((await f(`${BASE}/rest/v1/machines`, withToken(CURRENT))).status).toBe(200);
    expect(writes).toEqual(['machines']);
  });

  it('hands the answer on when its body cannot be read or the sign-out fails', async () => {
    const unreadable = answer(403, '', true);
    expect(await setup(unreadable).f(`${BASE}/rest/v1/events`)).toBe(unreadable);

    const ended = answer(403, 'session_ended');
    const { f, signOutLocally } = setup(ended);
    signOutLocally.mockImplementation(() => Promise.reject(new Error('lock timeout')));
    expect(await f(`${BASE}/rest/v1/events`, withToken(CURRENT))).toBe(ended);
    await settled();
    expect(signOutLocally).toHaveBeenCalledTimes(1);
  });

  it('passes a network failure on as it is', async () => {
    const failure = new TypeError('Failed to fetch');
    await expect(setup(failure).f(`${BASE}/rest/v1/events`)).rejects.toBe(failure);
  });

  it('does not fail a request when the listener throws', async () => {
    const res = answer(201);
    const f = backendFetch((() => Promise.resolve(res)) as unknown as typeof fetch, {
      listener: () => () => {
        throw new Error('listener bug');
      },
      currentToken: () => Promise.resolve(null),
      signOutLocally: () => Promise.resolve(),
    });
    expect(await f(`${BASE}/rest/v1/machines`, { method: 'POST' })).toBe(res);
  });
});
