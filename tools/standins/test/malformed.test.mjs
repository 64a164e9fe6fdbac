// Every JSON endpoint, fed bodies of the wrong shape: each answers 4xx and none reaches an internal error.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { useStandins, signIn, request } from './helpers.mjs';
import { Companion } from '../src/companion-client.js';
import { PROCEDURES } from '../src/rpc.js';

// Bodies that are not one JSON object ('' is no body at all).
const NOT_AN_OBJECT = ['', 'null', '[]', '5', '"text"', 'true'];
// Values of the wrong type or out of range for any field.
const WRONG_VALUES = [5, 1e300, -1, true, {}, [], null, '', [{}], 'x'.repeat(5000)];
// Procedures whose run with good arguments would end the test's sign-in or empty its data.
const DESTRUCTIVE = ['delete_account', 'end_other_sign_ins', 'clear_my_checklist'];
const SAMPLE = { text: 'x', bool: true, list: ['x'] };
const SAMPLE_ARGS = { p_kind: 'desktop', p_tag: 'verify' };

describe('malformed bodies get a 4xx answer on every JSON endpoint, never an internal error', () => {
  const s = useStandins();
  let token, mac, item, prompt;
  before(async () => {
    const ann = await signIn(s, 'ann@example.com');
    token = ann.session.access_token;
    mac = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Mac', platform: 'darwin' });
    await mac.setFolders(['/code']);
    item = await mac.createItem({ title: 'Work', session: { tool: 'claude', session_id: 's1' } });
    const sent = await ann.client.rpc('send_remote_prompt', {
      p_machine_id: mac.machine.id,
      p_folder: '/code',
      p_prompt: 'Go',
    });
    prompt = sent.data;
  });

  // [endpoint, method, path, who signs the request, a body of the right shape that each case changes one field of]
  const endpoints = [
    ['auth', 'POST', '/auth/v1/otp', null, { email: 'bo@example.com' }],
    ['auth', 'POST', '/auth/v1/verify', null, { email: 'bo@example.com', token: '123456', type: 'email' }],
    ['auth', 'POST', '/auth/v1/token?grant_type=password', null, { email: 'bo@example.com', password: 'x' }],
    ['auth', 'POST', '/auth/v1/token?grant_type=refresh_token', null, { refresh_token: 'x' }],
    ['rest', 'PATCH', '/rest/v1/events?id=eq.none', 'user', { archived_at: null }],
    ['rest', 'PATCH', '/rest/v1/machines?id=eq.none', 'user', { name: 'Mac' }],
    ['rest', 'PATCH', '/rest/v1/rules?id=eq.none', 'user', { event_types: ['failed'] }],
    ['computer', 'POST', '/companion/v1/pair', null, { code: 'x', hostname: 'h', platform: 'linux', machine_key: 'k' }],
    ['computer', 'POST', '/companion/v1/device/start', null, { hostname: 'h', platform: 'linux', machine_key: 'k' }],
    ['computer', 'POST', '/companion/v1/device/poll', null, { device_code: 'x' }],
    ['computer', 'POST', '/companion/v1/seen', 'machine', {}],
    ['computer', 'PUT', '/companion/v1/remote-folders', 'machine', { folders: ['/code'] }],
    ['computer', 'POST', '/companion/v1/alerts', 'machine', { tool: 'claude', type: 'finished', session_id: 's2' }],
    ['computer', 'POST', '/companion/v1/alerts/resolve', 'machine', { event_ids: ['x'], by: 'computer' }],
    [
      'computer',
      'POST',
      '/companion/v1/items',
      'machine',
      { title: 'T', tags: { verify: true }, suggest_done: 'yes', session: { tool: 'claude', session_id: 's3' } },
    ],
    ['computer', 'PATCH', '/companion/v1/items/ITEM', 'machine', { summary: 'S', tags: { verify: false } }],
    ['computer', 'POST', '/companion/v1/items/ITEM/sessions', 'machine', { tool: 'claude', session_id: 's4' }],
    ['computer', 'POST', '/companion/v1/prompts/PROMPT', 'machine', { link: 'https://claude.ai/code/session_1' }],
    ['test', 'POST', '/__test/pairing-code', null, { email: 'ann@example.com' }],
    ['test', 'POST', '/__test/sign-in', null, { email: 'ann@example.com', kind: 'web', days_ago: 1 }],
    ['test', 'POST', '/__test/checklist', null, { email: 'ann@example.com', done: [], item_order: [] }],
    ['test', 'POST', '/__test/archive', null, { email: 'ann@example.com', event_ids: [] }],
    ['relay', 'POST', '/v1/alerts/cleared', 'user', { event_ids: [], except_channel: null, live_id: null }],
  ];
  for (const [name, proc] of Object.entries(PROCEDURES)) {
    const args = Object.fromEntries(
      Object.entries(proc.params).map(([p, type]) => [p, SAMPLE_ARGS[p] ?? SAMPLE[type.replace('?', '')]]),
    );
    endpoints.push(['rpc', 'POST', `/rest/v1/rpc/${name}`, 'user', DESTRUCTIVE.includes(name) ? null : args]);
  }

  const send = (method, path, signer, body) => {
    const real = path.replace('ITEM', item.id).replace('PROMPT', prompt);
    return request(s, method, real, {
      token: signer === 'user' ? token : signer === 'machine' ? mac.token : undefined,
      body: body === '' ? undefined : body,
      base: path.startsWith('/v1/') ? s.relayUrl : s.backendUrl,
      headers: { 'Content-Type': 'application/json' },
    });
  };

  for (const [area, method, path, signer, shape] of endpoints) {
    it(`${method} ${path} (${area})`, async () => {
      const logged = s.logLines.length;
      // A procedure without parameters takes no body as an empty object, and runs.
      const bodies = NOT_AN_OBJECT.filter((b) => !(b === '' && area === 'rpc' && !Object.keys(shape ?? {}).length));
      for (const body of bodies) {
        const res = await send(method, path, signer, body);
        assert.ok(res.status >= 400 && res.status < 500, `${body || 'no body'}: ${res.status} ${res.text}`);
      }
      for (const key of Object.keys(shape ?? {})) {
        for (const value of WRONG_VALUES) {
          const res = await send(method, path, signer, JSON.stringify({ ...shape, [key]: value }));
          assert.ok(res.status < 500, `${key}: ${JSON.stringify(value).slice(0, 40)}: ${res.status} ${res.text}`);
        }
      }
      assert.deepEqual(
        s.logLines.slice(logged).filter((l) => l.includes('internal error')),
        [],
      );
    });
  }

  const count = (sql, ...args) => s.store.db.prepare(sql).get(...args).n;

  it('adds no session to an item for a sessions call without a body, or with null', async () => {
    const before = count('SELECT COUNT(*) AS n FROM checklist_sessions WHERE item_id = ?', item.id);
    for (const body of ['', 'null']) {
      const res = await send('POST', '/companion/v1/items/ITEM/sessions', 'machine', body);
      assert.equal(res.status, 400, res.text);
      assert.equal(res.body.error, 'invalid_request');
    }
    assert.equal(count('SELECT COUNT(*) AS n FROM checklist_sessions WHERE item_id = ?', item.id), before);
  });

  it('creates no user for a sign-in that is refused, however far back it says it was made', async () => {
    for (const [key, value] of [
      ['days_ago', 1e300],
      ['minutes_ago', 1e300],
      ['days_ago', -1],
      ['days_ago', '3'],
      ['phone', 'yes'],
      ['name', 5],
    ]) {
      const email = `far-${key}@example.com`;
      const res = await send('POST', '/__test/sign-in', null, JSON.stringify({ email, kind: 'ios', [key]: value }));
      assert.equal(res.status, 400, `${key}: ${res.text}`);
      assert.equal(count('SELECT COUNT(*) AS n FROM users WHERE email = ?', email), 0, key);
    }
    const res = await send(
      'POST',
      '/__test/sign-in',
      null,
      JSON.stringify({ email: 'far@example.com', days_ago: 36_500 }),
    );
    assert.equal(res.status, 200, res.text);
  });

  it('leaves the checklist as it was for an arrangement with a list that is no list of ids', async () => {
    const user = s.store.userByEmail('ann@example.com', false);
    const orders = () => s.store.db.prepare('SELECT * FROM checklist_orders WHERE user_id = ?').get(user.id);
    const before = orders();
    for (const body of [
      { done: 5 },
      { done: item.id },
      { done: [item.id], item_order: [5] },
      { done: [item.id], project_order: 'web' },
    ]) {
      const res = await send('POST', '/__test/checklist', null, JSON.stringify({ email: 'ann@example.com', ...body }));
      assert.equal(res.status, 400, res.text);
    }
    assert.deepEqual(orders(), before);
    assert.equal(
      s.store.db.prepare('SELECT checked_at FROM checklist_items WHERE id = ?').get(item.id).checked_at,
      null,
    );
  });
});
