import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useStandins, openLive, signIn } from './helpers.mjs';

const dlDir = mkdtempSync(join(tmpdir(), 'standins-dl-'));
mkdirSync(join(dlDir, 'sub'));
writeFileSync(join(dlDir, 'latest.json'), '{"version":"0.2.40"}');
after(() => rmSync(dlDir, { recursive: true, force: true }));

describe('cross-origin headers, listening addresses and the web site', () => {
  const s = useStandins({ dlDir });
  let token;
  before(async () => {
    token = (await signIn(s, 'ann@example.com')).session.access_token;
  });

  const preflight = (base, origin) =>
    fetch(`${base}/rest/v1/events?select=id`, {
      method: 'OPTIONS',
      headers: {
        origin,
        'access-control-request-method': 'PATCH',
        'access-control-request-headers': 'authorization, apikey, content-type, prefer, x-client-info',
      },
    });

  for (const origin of ['quorvex://localhost', 'http://127.0.0.1:8081', 'http://localhost:19006']) {
    it(`answers preflights and requests from ${origin}`, async () => {
      const pre = await preflight(s.backendUrl, origin);
      assert.equal(pre.status, 204);
      assert.equal(pre.headers.get('access-control-allow-origin'), origin);
      assert.match(pre.headers.get('access-control-allow-methods'), /PATCH/);
      assert.match(pre.headers.get('access-control-allow-headers'), /prefer/);
      const get = await fetch(`${s.backendUrl}/rest/v1/events?select=id`, {
        headers: { origin, apikey: s.key, authorization: `Bearer ${token}` },
      });
      assert.equal(get.headers.get('access-control-allow-origin'), origin);
      assert.match(get.headers.get('access-control-expose-headers'), /Content-Range/);
      const relay = await fetch(`${s.relayUrl}/v1/alerts/cleared`, {
        method: 'OPTIONS',
        headers: { origin, 'access-control-request-method': 'POST' },
      });
      assert.equal(relay.status, 204);
      assert.equal(relay.headers.get('access-control-allow-origin'), origin);
    });
  }

  it('refuses other origins', async () => {
    assert.equal((await preflight(s.backendUrl, 'https://evil.example')).status, 403);
    const get = await fetch(`${s.backendUrl}/rest/v1/events?select=id`, {
      headers: { origin: 'https://evil.example', apikey: s.key, authorization: `Bearer ${token}` },
    });
    assert.equal(get.headers.get('access-control-allow-origin'), null);
    await assert.rejects(
      new Promise((resolve, reject) => {
        import('ws').then(({ default: WebSocket }) => {
          const ws = new WebSocket(`${s.relayUrl.replace('http', 'ws')}/v1/live`, ['quorvex', token], {
            origin: 'https://evil.example',
          });
          ws.once('open', resolve);
          ws.once('unexpected-response', (req, res) =>
            reject(Object.assign(new Error('refused'), { status: res.statusCode })),
          );
        });
      }),
      { status: 403 },
    );
    const ok = await openLive(s, token);
    ok.close();
  });

  it('listens on 127.0.0.1 only', () => {
    for (const url of [s.backendUrl, s.relayUrl, s.siteUrl]) assert.match(url, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it("serves the site's pages, install scripts and the /dl/ folder", async () => {
    for (const [path, text] of [
      ['/privacy', 'Privacy'],
      ['/support', 'Support'],
      ['/install.sh', 'companion.mjs connect'],
      ['/install.ps1', 'QUORVEX_PAIR'],
    ]) {
      const res = await fetch(`${s.siteUrl}${path}`);
      assert.equal(res.status, 200, path);
      assert.ok((await res.text()).includes(text), path);
    }
    const feed = await fetch(`${s.siteUrl}/dl/latest.json`);
    assert.deepEqual(await feed.json(), { version: '0.2.40' });
    assert.equal((await fetch(`${s.siteUrl}/dl/missing.json`)).status, 404);
    assert.equal((await fetch(`${s.siteUrl}/dl/..%2F..%2Fetc%2Fpasswd`)).status, 404);
    assert.equal((await fetch(`${s.siteUrl}/nothing`)).status, 404);
  });
});
