import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { useStandins, signIn, openLive, request } from './helpers.mjs';
import { Companion } from '../src/companion-client.js';
import { signJwt } from '../src/jwt.js';

describe('the live socket', () => {
  const s = useStandins();
  let ann, bob;
  before(async () => {
    ann = await signIn(s, 'ann@example.com');
    bob = await signIn(s, 'bob@example.com');
  });
  const sockets = [];
  const live = async (who) => {
    const ws = await openLive(s, who.session.access_token);
    sockets.push(ws);
    const hello = await ws.next();
    assert.equal(hello.type, 'hello');
    assert.equal(typeof hello.id, 'string');
    ws.liveId = hello.id;
    return ws;
  };
  const closeAll = () => sockets.splice(0).forEach((ws) => ws.close());

  it('selects the subprotocol "quorvex", says hello with an id and answers ping with pong', async () => {
    const ws = await live(ann);
    assert.equal(ws.protocol, 'quorvex');
    assert.equal(await ws.onlyPong(), 'pong');
    const other = await live(ann);
    assert.notEqual(other.liveId, ws.liveId);
    closeAll();
  });

  it("passes a changed message to the same user's other sockets only", async () => {
    const a1 = await live(ann);
    const a2 = await live(ann);
    const b1 = await live(bob);
    a1.send(JSON.stringify({ type: 'changed', what: ['checklist', 'alerts', 'nonsense', 'checklist'] }));
    assert.deepEqual(await a2.next(), { type: 'changed', what: ['checklist', 'alerts'] });
    assert.equal(await a1.onlyPong(), 'pong', 'not back to the sender');
    assert.equal(await b1.onlyPong(), 'pong', 'not to another user');
    closeAll();
  });

  it('ignores frames that are not changes, and empty changes', async () => {
    const a1 = await live(ann);
    const a2 = await live(ann);
    for (const frame of [
      'hello?',
      '{"type":"changed","what":"alerts"}',
      '{"type":"changed","what":[]}',
      '{"type":"other"}',
      '[1]',
    ])
      a1.send(frame);
    a1.send(Buffer.from([1, 2, 3]));
    assert.equal(await a2.onlyPong(), 'pong');
    assert.equal(await a1.onlyPong(), 'pong');
    closeAll();
  });

  it("announces alerts that arrive from a computer to that user's sockets", async () => {
    const a1 = await live(ann);
    const b1 = await live(bob);
    const mac = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Mac' });
    assert.deepEqual(await a1.next(), { type: 'changed', what: ['alerts'] }, 'a new computer');
    await mac.alert({ tool: 'claude', type: 'needs_input', session_id: 's9' });
    assert.deepEqual(await a1.next(), { type: 'changed', what: ['alerts'] });
    await mac.createItem({ title: 'Work', session: { tool: 'claude', session_id: 's9' } });
    assert.deepEqual(await a1.next(), { type: 'changed', what: ['checklist'] });
    await mac.resolve({ session_id: 's9' });
    assert.deepEqual(await a1.next(), { type: 'changed', what: ['alerts', 'checklist'] });
    assert.equal(await b1.onlyPong(), 'pong');
    closeAll();
  });

  it("turns the cleared notice into an alerts change for the user's other sockets", async () => {
    const a1 = await live(ann);
    const a2 = await live(ann);
    const b1 = await live(bob);
    const res = await fetch(`${s.relayUrl}/v1/alerts/cleared`, {
      method: 'POST',
      headers: { authorization: `Bearer ${ann.session.access_token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ event_ids: ['e1', 'e2'], except_channel: null, live_id: a1.liveId }),
    });
    assert.equal(res.status, 200);
    assert.deepEqual(await a2.next(), { type: 'changed', what: ['alerts'] });
    assert.equal(await a1.onlyPong(), 'pong', 'not to the socket named by live_id');
    assert.equal(await b1.onlyPong(), 'pong', 'not to another user');
    closeAll();
  });

  it('refuses the cleared notice without a valid token or with a bad body', async () => {
    const post = (headers, body) =>
      request(s, 'POST', '/v1/alerts/cleared', { base: s.relayUrl, apikey: null, headers, body });
    const auth = { authorization: `Bearer ${ann.session.access_token}` };
    assert.equal((await post({}, { event_ids: [] })).status, 401);
    assert.equal((await post({ authorization: 'Bearer x.y.z' }, { event_ids: [] })).status, 401);
    assert.equal((await post(auth, '{"event_ids":')).status, 400);
    assert.equal((await post(auth, { event_ids: 'e1' })).status, 400);
    assert.equal((await post(auth, { event_ids: Array(201).fill('e') })).status, 400);
    assert.equal((await post(auth, { event_ids: [], live_id: 5 })).status, 400);
    assert.equal((await post(auth, { event_ids: ['e'.repeat(70_000)] })).status, 413);
    assert.equal((await request(s, 'GET', '/v1/alerts/cleared', { base: s.relayUrl, apikey: null })).status, 405);
    assert.equal((await request(s, 'GET', '/v1/other', { base: s.relayUrl, apikey: null })).status, 404);
  });

  it('refuses sockets without the subprotocol or with a missing, forged or expired token', async () => {
    await assert.rejects(openLive(s, null), { status: 401 });
    const claims = JSON.parse(Buffer.from(ann.session.access_token.split('.')[1], 'base64url'));
    await assert.rejects(openLive(s, signJwt(claims, 'wrong-secret')), { status: 401 });
    s.store.clock.offsetMs += 3_700_000;
    try {
      await assert.rejects(openLive(s, ann.session.access_token), { status: 401 });
    } finally {
      s.store.clock.offsetMs -= 3_700_000;
    }
  });

  it('closes the sockets of a sign-in that ends, and refuses it afterwards', async () => {
    const cy = await signIn(s, 'cy@example.com');
    const ws = await live(cy);
    await cy.client.auth.signOut({ scope: 'local' });
    assert.deepEqual(await ws.closed, { code: 4001, reason: 'session_ended' });
    await assert.rejects(openLive(s, cy.session.access_token), { status: 403 });
  });
});
