import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useStandins, client, otpFor, signIn, request } from './helpers.mjs';
import { signJwt } from '../src/jwt.js';

describe('sign-in with an e-mail one-time code', () => {
  const s = useStandins();

  it('sends a code that is logged and readable locally, then signs in through the client library', async () => {
    const c = client(s);
    assert.equal(
      (await c.auth.signInWithOtp({ email: 'ann@example.com', options: { shouldCreateUser: true } })).error,
      null,
    );
    const code = await otpFor(s, 'ann@example.com');
    assert.match(code, /^\d{6}$/);
    assert.ok(
      s.logLines.some((l) => l.includes('ann@example.com') && l.includes(code)),
      'the code is in the log',
    );
    const { data, error } = await c.auth.verifyOtp({ email: 'ann@example.com', token: code, type: 'email' });
    assert.equal(error, null);
    assert.equal(data.session.user.email, 'ann@example.com');
    assert.ok(data.session.access_token && data.session.refresh_token);
    const { data: current } = await c.auth.getUser();
    assert.equal(current.user.id, data.session.user.id);
  });

  it('refuses a wrong code with a message the page words as "wrong or expired", and gives up after 5 tries', async () => {
    const c = client(s);
    await c.auth.signInWithOtp({ email: 'bob@example.com' });
    const code = await otpFor(s, 'bob@example.com');
    const wrong = code === '000000' ? '111111' : '000000';
    for (let i = 0; i < 5; i++) {
      const { error } = await c.auth.verifyOtp({ email: 'bob@example.com', token: wrong, type: 'email' });
      assert.match(error.message, /expired or is invalid/);
    }
    const { error } = await c.auth.verifyOtp({ email: 'bob@example.com', token: code, type: 'email' });
    assert.match(error.message, /expired or is invalid/, 'the right code no longer works');
  });

  it('lets a code expire', async () => {
    const c = client(s);
    await c.auth.signInWithOtp({ email: 'cy@example.com' });
    const code = await otpFor(s, 'cy@example.com');
    s.store.clock.offsetMs += 601_000;
    try {
      const { error } = await c.auth.verifyOtp({ email: 'cy@example.com', token: code, type: 'email' });
      assert.match(error.message, /expired/);
    } finally {
      s.store.clock.offsetMs -= 601_000;
    }
  });

  it('signs in the review address with its password, and no other address', async () => {
    const c = client(s);
    const ok = await c.auth.signInWithPassword({ email: s.options.reviewEmail, password: 'review-password-for-tests' });
    assert.equal(ok.error, null);
    assert.equal(ok.data.session.user.email, s.options.reviewEmail);
    const wrong = await c.auth.signInWithPassword({ email: s.options.reviewEmail, password: 'nope-nope' });
    assert.equal(wrong.error.message, 'Invalid login credentials');
    const other = await c.auth.signInWithPassword({ email: 'ann@example.com', password: 'review-password-for-tests' });
    assert.equal(other.error.message, 'Invalid login credentials');
  });

  it('never creates an account when asked not to', async () => {
    const { error } = await client(s).auth.signInWithOtp({
      email: 'ghost@example.com',
      options: { shouldCreateUser: false },
    });
    assert.match(error.message, /Signups not allowed/);
  });
});

describe('code rate limit', () => {
  const s = useStandins({ otpInterval: 60 });
  it('answers a second code request within the interval with the rate-limit text', async () => {
    const c = client(s);
    assert.equal((await c.auth.signInWithOtp({ email: 'dee@example.com' })).error, null);
    const { error } = await c.auth.signInWithOtp({ email: 'dee@example.com' });
    assert.equal(error.status, 429);
    assert.match(error.message, /you can only request this after \d+ seconds/);
  });
});

describe('tokens that expire, refresh and sign-out', () => {
  const s = useStandins({ tokenTtl: 1 });

  it('answers an expired access token with "JWT expired", and the client refreshes it', async () => {
    const { client: c, session } = await signIn(s, 'eve@example.com');
    await new Promise((r) => setTimeout(r, 1100));
    const stale = await request(s, 'GET', '/rest/v1/events?select=id', { token: session.access_token });
    assert.equal(stale.status, 401);
    assert.equal(stale.body.message, 'JWT expired');
    const refreshed = await c.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.access_token, session.access_token);
    assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
    const fresh = await request(s, 'GET', '/rest/v1/events?select=id', { token: refreshed.data.session.access_token });
    assert.equal(fresh.status, 200);
    // The library itself refreshes a token that is about to expire before a table call.
    await new Promise((r) => setTimeout(r, 1100));
    assert.equal((await c.from('events').select('id')).error, null);
  });

  it('does not take a used refresh token again after the reuse interval', async () => {
    const { session } = await signIn(s, 'fay@example.com');
    const first = await request(s, 'POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: session.refresh_token },
    });
    assert.equal(first.status, 200);
    const again = await request(s, 'POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: session.refresh_token },
    });
    assert.equal(again.status, 200, 'within the reuse interval the current pair is answered');
    assert.equal(again.body.refresh_token, first.body.refresh_token);
    s.store.clock.offsetMs += 11_000;
    try {
      const late = await request(s, 'POST', '/auth/v1/token?grant_type=refresh_token', {
        body: { refresh_token: session.refresh_token },
      });
      assert.equal(late.status, 400);
      assert.match(late.body.msg, /Already Used/);
    } finally {
      s.store.clock.offsetMs -= 11_000;
    }
  });
});

describe('ended sign-ins', () => {
  const s = useStandins();

  it('answers table and procedure calls of a signed-out session with "session_ended"', async () => {
    const { client: c, session } = await signIn(s, 'gus@example.com');
    assert.equal((await c.auth.signOut({ scope: 'local' })).error, null);
    for (const [method, path, body] of [
      ['GET', '/rest/v1/machines?select=id'],
      ['POST', '/rest/v1/rpc/my_billing', {}],
    ]) {
      const res = await request(s, method, path, { token: session.access_token, body });
      assert.ok([401, 403].includes(res.status), `${path}: ${res.status}`);
      assert.match(res.text, /session_ended/);
    }
    const me = await request(s, 'GET', '/auth/v1/user', { token: session.access_token });
    assert.equal(me.status, 403);
    const refresh = await request(s, 'POST', '/auth/v1/token?grant_type=refresh_token', {
      body: { refresh_token: session.refresh_token },
    });
    assert.equal(refresh.status, 400);
  });

  it('ends every other sign-in with end_other_sign_ins, and one with end_sign_in', async () => {
    const phone = await signIn(s, 'hal@example.com');
    const laptop = await signIn(s, 'hal@example.com');
    const desk = await signIn(s, 'hal@example.com');
    const { data: list } = await desk.client.rpc('my_sign_ins');
    assert.equal(list.length, 3);
    assert.equal(list.filter((x) => x.current).length, 1);
    const laptopRow = list.find(
      (x) =>
        !x.current &&
        x.id === JSON.parse(Buffer.from(laptop.session.access_token.split('.')[1], 'base64url')).session_id,
    );
    assert.equal((await desk.client.rpc('end_sign_in', { p_session_id: laptopRow.id })).error, null);
    const ended = await laptop.client.from('events').select('id');
    assert.match(JSON.stringify(ended.error), /session_ended/);
    assert.equal((await desk.client.rpc('end_other_sign_ins')).error, null);
    assert.match(JSON.stringify((await phone.client.rpc('my_billing')).error), /session_ended/);
    assert.equal((await desk.client.rpc('my_billing')).error, null, 'the caller stays signed in');
    assert.equal((await desk.client.rpc('my_sign_ins')).data.length, 1);
  });

  it('refuses a token signed with another secret', async () => {
    const { session } = await signIn(s, 'ida@example.com');
    const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url'));
    const forged = signJwt(claims, 'not-the-secret');
    const res = await request(s, 'GET', '/rest/v1/events?select=id', { token: forged });
    assert.equal(res.status, 401);
    assert.match(res.body.message, /Invalid JWT/);
  });
});
