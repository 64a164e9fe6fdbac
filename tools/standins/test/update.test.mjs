import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { useStandins } from './helpers.mjs';
import { PACKAGE_DIR } from '../src/config.js';

const publicKey = resolve(PACKAGE_DIR, '../../apps/desktop/tests/fixtures/dev-update.pub');

describe('the update feed', () => {
  describe('by default', () => {
    const s = useStandins();
    it('answers 204: no update', async () => {
      const res = await fetch(`${s.siteUrl}/dl/latest.json`);
      assert.equal(res.status, 204);
      assert.equal(await res.text(), '');
    });
  });

  describe('offering an update', () => {
    const s = useStandins({ offerUpdate: '0.2.40' });
    const dir = mkdtempSync(join(tmpdir(), 'standins-update-'));
    after(() => rmSync(dir, { recursive: true, force: true }));

    it('serves a newer version whose download minisign verifies with the development key', async () => {
      const feed = await (await fetch(`${s.siteUrl}/dl/latest.json`)).json();
      assert.equal(feed.version, '0.2.40');
      assert.ok(!Number.isNaN(Date.parse(feed.pub_date)));
      assert.ok(feed.url.startsWith(`${s.siteUrl}/dl/`), feed.url);
      const download = await fetch(feed.url);
      assert.equal(download.status, 200);
      const bytes = Buffer.from(await download.arrayBuffer());
      assert.equal(bytes.subarray(0, 2).toString(), 'MZ');
      writeFileSync(join(dir, 'installer.exe'), bytes);
      const signature = Buffer.from(feed.signature, 'base64').toString();
      writeFileSync(join(dir, 'installer.exe.minisig'), signature);
      const out = execFileSync('minisign', ['-V', '-p', publicKey, '-m', join(dir, 'installer.exe')]).toString();
      assert.match(out, /version:0\.2\.40/);
    });
  });
});
