// What a web page in the user's browser can do to the stand-ins: nothing through a name re-pointed at
// 127.0.0.1, and nothing through the test endpoints.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import WebSocket from 'ws';
import { useStandins, signIn, request } from './helpers.mjs';

/** A request with the Host header given; answers { status, text }. */
function withHost(base, host, { method = 'GET', path = '/', headers = {}, body } = {}) {
  const url = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: url.port, method, path, headers: { ...headers, Host: host } },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, text }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

describe('the Host a request names', () => {
  const s = useStandins();
  let token;
  before(async () => {
    token = (await signIn(s, 'ann@example.com')).session.access_token;
    await request(s, 'POST', '/auth/v1/otp', { body: { email: 'bo@example.com' } });
  });

  const port = (base) => new URL(base).port;
  const servers = () => [
    ['backend', s.backendUrl, '/__test/otp?email=bo@example.com'],
    ['relay', s.relayUrl, '/v1/alerts/cleared'],
    ['site', s.siteUrl, '/privacy'],
  ];

  it('is answered for 127.0.0.1, localhost and [::1] with the server’s own port', async () => {
    for (const [name, base, path] of servers()) {
      for (const host of ['127.0.0.1', 'localhost', 'LocalHost', '[::1]']) {
        const res = await withHost(base, `${host}:${port(base)}`, { path });
        assert.notEqual(res.status, 421, `${name} ${host}: ${res.text}`);
      }
    }
  });

  it('is refused with 421 for any other name or port, before anything is read', async () => {
    for (const [name, base, path] of servers()) {
      for (const host of [
        `evil.example:${port(base)}`,
        'evil.example',
        `127.0.0.1.evil.example:${port(base)}`,
        `127.0.0.2:${port(base)}`,
        `localhost.:${port(base)}`,
        '127.0.0.1',
        '127.0.0.1:1',
        `127.0.0.1:${port(base)}@evil.example`,
      ]) {
        const res = await withHost(base, host, { path });
        assert.equal(res.status, 421, `${name} "${host}": ${res.text}`);
        assert.doesNotMatch(res.text, /"code":"\d{6}"/);
      }
      const bare = await new Promise((resolve) => {
        let out = '';
        const socket = net.connect(Number(port(base)), '127.0.0.1', () => socket.write(`GET ${path} HTTP/1.0\r\n\r\n`));
        socket.on('data', (d) => (out += d));
        socket.on('close', () => resolve(out.split('\r\n')[0]));
      });
      assert.equal(bare, 'HTTP/1.1 421 Misdirected Request', `${name} without a Host`);
    }
  });

  it('keeps a rebinding page from reading a one-time code or opening the live socket', async () => {
    const res = await withHost(s.backendUrl, `rebind.example:${port(s.backendUrl)}`, {
      path: '/__test/otp?email=bo@example.com',
      headers: { Origin: `http://rebind.example:${port(s.backendUrl)}` },
    });
    assert.equal(res.status, 421);
    const refused = await new Promise((resolve) => {
      const ws = new WebSocket(`${s.relayUrl.replace('http', 'ws')}/v1/live`, ['quorvex', token], {
        headers: { Host: `rebind.example:${port(s.relayUrl)}` },
      });
      ws.once('open', () => resolve('open'));
      ws.once('unexpected-response', (req, r) => resolve(r.statusCode));
      ws.once('error', () => resolve('error'));
    });
    assert.equal(refused, 421);
  });
});

describe('the test endpoints and web pages', () => {
  const s = useStandins();
  let user;
  before(async () => {
    await signIn(s, 'ann@example.com');
    user = s.store.userByEmail('ann@example.com', false);
  });

  const orders = () => s.store.db.prepare('SELECT items FROM checklist_orders WHERE user_id = ?').get(user.id);
  const users = () => s.store.db.prepare('SELECT COUNT(*) AS n FROM users').get().n;
  const post = (path, body, headers) =>
    fetch(`${s.backendUrl}${path}`, { method: 'POST', headers, body: JSON.stringify(body) });
  const writes = [
    ['/__test/checklist', { email: 'ann@example.com', item_order: ['forged'] }],
    ['/__test/pairing-code', { email: 'mallory@example.com' }],
    ['/__test/sign-in', { email: 'mallory@example.com', kind: 'ios', phone: true }],
    ['/__test/archive', { email: 'ann@example.com', event_ids: ['x'] }],
  ];

  it('refuse a simple cross-site request, whatever its body says', async () => {
    const before = [orders(), users()];
    for (const [path, body] of writes) {
      for (const [origin, type, status] of [
        ['https://evil.example', 'text/plain', 403],
        ['https://evil.example', 'application/json', 403],
        ['null', 'application/x-www-form-urlencoded', 403],
        [undefined, 'text/plain', 415],
        [undefined, 'multipart/form-data; boundary=x', 415],
        [undefined, undefined, 415],
        ['http://127.0.0.1:8081', 'text/plain;charset=UTF-8', 415],
      ]) {
        const headers = { ...(origin ? { Origin: origin } : {}), ...(type ? { 'Content-Type': type } : {}) };
        const res = await post(path, body, headers);
        assert.equal(res.status, status, `${path} ${origin} ${type}: ${await res.text()}`);
      }
    }
    assert.deepEqual([orders(), users()], before);
  });

  it('refuse the preflight of a foreign page and a foreign page reading a code', async () => {
    const pre = await fetch(`${s.backendUrl}/__test/checklist`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'https://evil.example',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'content-type',
      },
    });
    assert.equal(pre.status, 403);
    const read = await fetch(`${s.backendUrl}/__test/otp?email=ann@example.com`, {
      headers: { Origin: 'https://evil.example' },
    });
    assert.equal(read.status, 403);
    assert.doesNotMatch(await read.text(), /"code"/);
  });

  it('answer tools, and pages of the stand-ins’ own origins, that send JSON', async () => {
    for (const origin of [undefined, 'quorvex://localhost', 'http://127.0.0.1:8081']) {
      for (const type of ['application/json', 'application/json; charset=utf-8', 'Application/JSON']) {
        const headers = { ...(origin ? { Origin: origin } : {}), 'Content-Type': type };
        const res = await post('/__test/pairing-code', { email: 'ann@example.com' }, headers);
        assert.equal(res.status, 200, `${origin} ${type}: ${await res.text()}`);
      }
    }
    assert.equal((await fetch(`${s.backendUrl}/__test/otp?email=ann@example.com`)).status, 200);
  });
});
