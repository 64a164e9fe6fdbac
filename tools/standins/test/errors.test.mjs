import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { useStandins, signIn, request } from './helpers.mjs';
import { FILTER_DEPTH } from '../src/query.js';

describe('bad input gets a clear 4xx answer, never a crash', () => {
  const s = useStandins();
  let token;
  before(async () => {
    token = (await signIn(s, 'ann@example.com')).session.access_token;
  });

  const nested = (depth, open, leaf = 'id.eq.1') => open.repeat(depth) + leaf + ')'.repeat(depth);
  const big = JSON.stringify({ archived_at: 'x'.repeat(2 * 1024 * 1024) });
  // [what, method, path, request options (token added unless given), status, text the body contains]
  const cases = [
    [
      'malformed JSON in an update',
      'PATCH',
      '/rest/v1/events?id=eq.1',
      { body: '{"archived_at":' },
      400,
      'invalid json',
    ],
    ['malformed JSON in a procedure call', 'POST', '/rest/v1/rpc/my_billing', { body: '{nope' }, 400, 'PGRST102'],
    ['malformed JSON in a sign-in', 'POST', '/auth/v1/otp', { body: '[1,', token: null }, 400, 'bad_json'],
    ['an unknown table', 'GET', '/rest/v1/alerts?select=id', {}, 404, "Could not find the table 'public.alerts'"],
    [
      'an unknown procedure',
      'POST',
      '/rest/v1/rpc/drop_everything',
      { body: {} },
      404,
      'Could not find the function public.drop_everything',
    ],
    [
      'a procedure called with the wrong parameters',
      'POST',
      '/rest/v1/rpc/end_sign_in',
      { body: { session_id: 'x' } },
      404,
      'Perhaps you meant',
    ],
    [
      'a parameter of the wrong type',
      'POST',
      '/rest/v1/rpc/set_email_alerts',
      { body: { p_on: 'maybe' } },
      400,
      'boolean',
    ],
    ['a procedure read with GET', 'GET', '/rest/v1/rpc/my_billing', {}, 405, 'POST'],
    [
      'selecting an unknown column',
      'GET',
      '/rest/v1/events?select=id,secret',
      {},
      400,
      'column events.secret does not exist',
    ],
    [
      'a filter on an unknown column',
      'GET',
      '/rest/v1/events?select=id&owner=eq.me',
      {},
      400,
      'column events.owner does not exist',
    ],
    [
      'a filter on an unknown column inside or=',
      'GET',
      '/rest/v1/events?or=(id.eq.1,owner.eq.2)',
      {},
      400,
      'column events.owner does not exist',
    ],
    [
      'ordering by an unknown column',
      'GET',
      '/rest/v1/events?order=rank.desc',
      {},
      400,
      'column events.rank does not exist',
    ],
    ['an unknown operator', 'GET', '/rest/v1/events?id=near.1', {}, 400, 'failed to parse filter'],
    ['an in. filter without parentheses', 'GET', '/rest/v1/events?id=in.1,2', {}, 400, 'failed to parse filter'],
    ['unbalanced parentheses in or=', 'GET', '/rest/v1/events?or=(id.eq.1', {}, 400, 'failed to parse filter'],
    ['a time that is not a time', 'GET', '/rest/v1/events?created_at=lte.yesterday', {}, 400, 'timestamp'],
    ['a number that is not a number', 'GET', '/rest/v1/events?duration_s=gt.long', {}, 400, 'numeric'],
    ['a bad limit', 'GET', '/rest/v1/events?limit=ten', {}, 400, 'limit'],
    ['embedding another table', 'GET', '/rest/v1/events?select=id,machines(name)', {}, 400, 'embedding'],
    [
      'an Accept the interface cannot answer',
      'GET',
      '/rest/v1/events?select=id',
      { headers: { Accept: 'text/csv' } },
      406,
      'text/csv',
    ],
    [
      'an update without a filter',
      'PATCH',
      '/rest/v1/events',
      { body: { archived_at: null } },
      400,
      'UPDATE requires a WHERE clause',
    ],
    ['a delete without a filter', 'DELETE', '/rest/v1/machines', {}, 400, 'DELETE requires a WHERE clause'],
    [
      'an update of an unknown column',
      'PATCH',
      '/rest/v1/events?id=eq.1',
      { body: { color: 'red' } },
      400,
      "Could not find the 'color' column",
    ],
    [
      'an update of a column the page may not change',
      'PATCH',
      '/rest/v1/events?id=eq.1',
      { body: { tool: 'x' } },
      403,
      'permission denied for column tool',
    ],
    [
      'an update with a bad value',
      'PATCH',
      '/rest/v1/events?id=eq.1',
      { body: { archived_at: 'soon' } },
      400,
      'timestamp',
    ],
    [
      'an empty computer name',
      'PATCH',
      '/rest/v1/machines?id=eq.1',
      { body: { name: '  ' } },
      400,
      'machines_name_check',
    ],
    [
      'alert types outside the list',
      'PATCH',
      '/rest/v1/rules?user_id=eq.1',
      { body: { event_types: ['all'] } },
      400,
      'event_types',
    ],
    ['an insert', 'POST', '/rest/v1/events', { body: { tool: 'x' } }, 403, 'permission denied for table events'],
    ['a delete of alerts', 'DELETE', '/rest/v1/events?id=eq.1', {}, 403, 'permission denied for table events'],
    ['no access token', 'GET', '/rest/v1/events?select=id', { token: null }, 401, 'not_authenticated'],
    [
      'the publishable key as token',
      'GET',
      '/rest/v1/events?select=id',
      { token: 'PUBLISHABLE' },
      401,
      'not_authenticated',
    ],
    ['a token that is no token', 'GET', '/rest/v1/events?select=id', { token: 'abc.def' }, 401, 'Invalid JWT'],
    ['no API key', 'GET', '/rest/v1/events?select=id', { apikey: null }, 401, 'No API key'],
    [
      'a wrong API key',
      'POST',
      '/auth/v1/otp',
      { apikey: 'sb_publishable_wrong', body: { email: 'a@b.co' } },
      401,
      'Invalid API key',
    ],
    ['an oversized update', 'PATCH', '/rest/v1/events?id=eq.1', { body: big }, 413, 'too large'],
    ['an oversized procedure call', 'POST', '/rest/v1/rpc/my_billing', { body: big }, 413, 'too large'],
    ['an oversized sign-in', 'POST', '/auth/v1/otp', { body: big, token: null }, 413, 'too large'],
    [
      'an invalid address',
      'POST',
      '/auth/v1/otp',
      { body: { email: 'not-an-address' }, token: null },
      400,
      'invalid format',
    ],
    [
      'a verify of another type',
      'POST',
      '/auth/v1/verify',
      { body: { email: 'a@b.co', token: '1', type: 'sms' }, token: null },
      400,
      'validation_failed',
    ],
    [
      'an unknown grant',
      'POST',
      '/auth/v1/token?grant_type=magic',
      { body: {}, token: null },
      400,
      'unsupported_grant_type',
    ],
    ['an unknown auth endpoint', 'POST', '/auth/v1/signup', { body: {}, token: null }, 404, 'no POST /auth/v1/signup'],
    ['the user without a token', 'GET', '/auth/v1/user', { token: null }, 401, 'requires a valid Bearer token'],
    ['an unknown path', 'GET', '/storage/v1/object', {}, 404, 'has no GET /storage/v1/object'],
    [
      'a computer call without a machine token',
      'POST',
      '/companion/v1/alerts',
      { body: { tool: 'claude', type: 'finished' }, token: null },
      401,
      'unknown_machine',
    ],
    ['a computer call with bad JSON', 'POST', '/companion/v1/pair', { body: '{', token: null }, 400, 'bad_json'],
    ['a malformed table name', 'GET', '/rest/v1/%E0%A4%A?select=id', {}, 400, 'percent-encoding'],
    ['a filter nested 3,000 deep', 'GET', `/rest/v1/events?or=(${nested(3000, 'or(')})`, {}, 400, 'nested'],
    [
      'a negated filter nested 1,500 deep',
      'GET',
      `/rest/v1/events?and=(${nested(1500, 'not.and(')})`,
      {},
      400,
      'nested',
    ],
    [
      'a filter nested one level too deep',
      'GET',
      `/rest/v1/events?or=(${nested(FILTER_DEPTH, 'and(')})`,
      {},
      400,
      'nested',
    ],
    [
      'a pairing code that does not exist',
      'POST',
      '/companion/v1/pair',
      { body: { code: 'nope' }, token: null },
      400,
      'invalid_or_expired_code',
    ],
  ];

  for (const [what, method, path, opts, status, text] of cases) {
    it(`answers ${status} for ${what}`, async () => {
      const t = opts.token === undefined ? token : opts.token === 'PUBLISHABLE' ? s.key : opts.token;
      const res = await request(s, method, path, {
        ...opts,
        token: t,
        apikey: opts.apikey === undefined ? s.key : opts.apikey,
      });
      assert.equal(res.status, status, res.text);
      assert.ok(res.text.toLowerCase().includes(text.toLowerCase()), `"${text}" in ${res.text}`);
    });
  }

  it('answers a filter nested as deep as allowed, negated at every level', async () => {
    const res = await request(s, 'GET', `/rest/v1/events?select=id&or=(${nested(FILTER_DEPTH - 1, 'not.and(')})`, {
      token,
      apikey: s.key,
    });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(JSON.parse(res.text), []);
  });

  it('answers 413 for an oversized body sent without a length', async () => {
    const chunk = new TextEncoder().encode('x'.repeat(64 * 1024));
    let n = 0;
    const stream = new ReadableStream({ pull: (c) => (n++ < 40 ? c.enqueue(chunk) : c.close()) });
    const res = await fetch(`${s.backendUrl}/rest/v1/rpc/my_billing`, {
      method: 'POST',
      body: stream,
      duplex: 'half',
      headers: { apikey: s.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    });
    assert.equal(res.status, 413);
  });

  it('answers 400 for a malformed path on the web site', async () => {
    assert.equal((await fetch(`${s.siteUrl}/%E0%A4%A`)).status, 400);
  });

  it('answers a request target that is no path with a 4xx on every server', async () => {
    const first = (base, text) =>
      new Promise((resolve) => {
        let out = '';
        const socket = net.connect(Number(new URL(base).port), '127.0.0.1', () => socket.write(text));
        socket.on('data', (d) => (out += d));
        socket.on('close', () => resolve(out.split('\r\n')[0]));
        socket.setTimeout(2000, () => socket.destroy());
      });
    const plain = (base) => `GET // HTTP/1.1\r\nHost: ${new URL(base).host}\r\nConnection: close\r\n\r\n`;
    const upgrade =
      `GET // HTTP/1.1\r\nHost: ${new URL(s.relayUrl).host}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
      'Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n';
    assert.equal(await first(s.backendUrl, plain(s.backendUrl)), 'HTTP/1.1 400 Bad Request');
    assert.equal(await first(s.relayUrl, plain(s.relayUrl)), 'HTTP/1.1 400 Bad Request');
    assert.equal(await first(s.relayUrl, upgrade), 'HTTP/1.1 404 Not Found');
    assert.equal(await first(s.siteUrl, plain(s.siteUrl)), 'HTTP/1.1 400 Bad Request');
  });

  it('still answers and logged no internal error afterwards', async () => {
    const res = await request(s, 'GET', '/rest/v1/events?select=id', { token });
    assert.equal(res.status, 200);
    assert.deepEqual(
      s.logLines.filter((l) => l.includes('internal error')),
      [],
    );
  });
});
