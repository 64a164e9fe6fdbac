// The checklist's page tests and benchmark share this: stand-ins on free ports, the built page served as
// the host serves it, Chromium, and a signed-in page for a fresh user with a checklist made in the store.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

import { startStandins } from '../../../tools/standins/src/index.js';
import { createItem, arrangeChecklist } from '../../../tools/standins/src/checklist.js';
import { serveExport } from './server.mjs';
import { captureModules, testHost } from './page-scripts.mjs';

const APP_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const STORAGE_KEY = Buffer.alloc(32, 0x5a).toString('base64');
const COMPUTER = { name: 'E2E-PC', os: 'windows', app_version: '0.2.39', machine_key: 'c0'.repeat(32) };
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'];

export async function startHarness() {
  const stateDir = await mkdtemp(join(tmpdir(), 'quorvex-checklist-'));
  const standins = await startStandins({
    stateDir,
    dbFile: ':memory:',
    otpInterval: 0,
    backendPort: 0,
    relayPort: 0,
    sitePort: 0,
    log: () => {},
  });
  let distDir = process.env.QUORVEX_E2E_DIST ? resolve(process.env.QUORVEX_E2E_DIST) : null;
  const ownDist = !distDir;
  if (!distDir) {
    distDir = await mkdtemp(join(tmpdir(), 'quorvex-checklist-dist-'));
    await promisify(execFile)('npx', ['expo', 'export', '--platform', 'web', '--output-dir', distDir], {
      cwd: APP_DIR,
      env: { ...process.env, EXPO_OFFLINE: '1', EXPO_NO_TELEMETRY: '1', CI: '1' },
      maxBuffer: 64 * 1024 * 1024,
    });
  }
  const settings = standins.options.settings;
  const baked = { backendUrl: settings.backend_url, relayUrl: settings.relay_url, siteUrl: settings.site_url };
  const site = await serveExport(distDir, baked, standins);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: FLAGS });
  let emails = 0;
  const { db } = standins.store;

  const h = {
    standins,
    browser,
    db,
    newEmail: () => `checklist-${process.pid}-${++emails}@quorvex.test`,
    /** A user with a computer; `items` are created in order, each { project, title, ... }. Answers ids. */
    makeChecklist(email, items, arrange) {
      const user = standins.store.userByEmail(email, true);
      const ids = items.map((fields) => createItem(standins.store, user.id, null, fields).id);
      if (arrange) arrangeChecklist(standins.store, user.id, arrange(ids));
      return { user, ids };
    },
    item: (id) => db.prepare('SELECT * FROM checklist_items WHERE id = ?').get(id),
    orders: (userId) => {
      const row = db.prepare('SELECT * FROM checklist_orders WHERE user_id = ?').get(userId);
      return row ? { projects: JSON.parse(row.projects), items: JSON.parse(row.items) } : { projects: [], items: [] };
    },
    /** A signed-in page (viewport optional); page errors are collected in `errors`. */
    async openSignedIn(email, { viewport = { width: 900, height: 900 }, colorScheme = 'light' } = {}) {
      const context = await browser.newContext({ viewport, colorScheme });
      await context.addInitScript(testHost, { storageKey: STORAGE_KEY, computer: COMPUTER });
      await context.addInitScript(captureModules);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(site.url);
      await page.getByLabel('Email', { exact: true }).fill(email);
      await page.getByText('Email me a code', { exact: true }).click();
      const res = await fetch(`${standins.backendUrl}/__test/otp?email=${encodeURIComponent(email)}`);
      await page.getByLabel('Code', { exact: true }).fill((await res.json()).code);
      await page.getByText('Sign in', { exact: true }).click();
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
      return { context, page, errors };
    },
    url: (path = '/') => new URL(path, site.url).href,
    async close() {
      await browser.close();
      await site.close();
      await standins.close();
      await rm(stateDir, { recursive: true, force: true });
      if (ownDist) await rm(distDir, { recursive: true, force: true });
    },
  };
  assert.ok(h);
  return h;
}

/** Presses the mouse on `handle`, moves by dy in steps, and (unless `hold`) releases. */
export async function drag(page, handle, dy, { steps = 12, hold = false } = {}) {
  const box = await handle.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(x, y + (dy * i) / steps);
    await page.waitForTimeout(16);
  }
  if (!hold) await page.mouse.up();
}
