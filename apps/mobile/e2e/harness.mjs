// What the page tests share: the stand-ins on free ports, the built page served as the host serves it,
// headless Chromium with the test desktop host, and signing in with an e-mailed code.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

import { startStandins } from '../../../tools/standins/src/index.js';
import { Companion } from '../../../tools/standins/src/companion.js';
import { serveExport } from './server.mjs';
import { captureModules, testHost } from './page-scripts.mjs';

export const APP_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const STORAGE_KEY = Buffer.alloc(32, 0x5a).toString('base64');
export const COMPUTER = { name: 'E2E-PC', os: 'windows', app_version: '0.2.39', machine_key: 'c0'.repeat(32) };
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/** Builds the page into a temporary folder, unless QUORVEX_E2E_DIST names a built one. */
async function buildPage() {
  if (process.env.QUORVEX_E2E_DIST) return { dir: resolve(process.env.QUORVEX_E2E_DIST), own: false };
  const out = await mkdtemp(join(tmpdir(), 'quorvex-e2e-dist-'));
  await promisify(execFile)('npx', ['expo', 'export', '--platform', 'web', '--output-dir', out], {
    cwd: APP_DIR,
    env: { ...process.env, EXPO_OFFLINE: '1', EXPO_NO_TELEMETRY: '1', CI: '1' },
    maxBuffer: 64 * 1024 * 1024,
  });
  return { dir: out, own: true };
}

/** Starts everything; answers the running world and its `close()`. */
export async function startWorld() {
  const stateDir = await mkdtemp(join(tmpdir(), 'quorvex-e2e-state-'));
  const standins = await startStandins({
    stateDir,
    dbFile: join(stateDir, 'standins.sqlite'),
    otpInterval: 0,
    backendPort: 0,
    relayPort: 0,
    sitePort: 0,
    log: () => {},
  });
  const dist = await buildPage();
  const settings = standins.options.settings;
  const baked = { backendUrl: settings.backend_url, relayUrl: settings.relay_url, siteUrl: settings.site_url };
  const site = await serveExport(dist.dir, baked, standins);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  let emails = 0;

  const world = {
    standins,
    site,
    browser,
    stateDir,
    newEmail: () => `e2e-${process.pid}-${++emails}@quorvex.test`,

    async otpFor(email) {
      const res = await fetch(`${standins.backendUrl}/__test/otp?email=${encodeURIComponent(email)}`);
      const { code } = await res.json();
      assert.match(code, /^\d{6}$/);
      return code;
    },

    /** Connects a computer to the account of `email` (made when new), as its companion program would. */
    connect: (email, name = 'Work PC', platform = 'windows') =>
      Companion.connectTo(standins.backendUrl, email, { name, platform, machineKey: `${name}-${email}` }),

    /** A fresh browser profile with the test host; page errors are collected in `errors`. */
    async openPage(viewport = { width: 400, height: 800 }) {
      const context = await browser.newContext({ viewport });
      await context.addInitScript(testHost, { storageKey: STORAGE_KEY, computer: COMPUTER });
      await context.addInitScript(captureModules);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (msg) => {
        if (msg.type() === 'error' && /Content Security Policy/.test(msg.text())) errors.push(msg.text());
      });
      await page.goto(site.url);
      await page.waitForLoadState('load');
      return { context, page, errors };
    },

    async signIn(page, email) {
      await page.getByLabel('Email', { exact: true }).fill(email);
      await page.getByText('Email me a code', { exact: true }).click();
      await page.getByLabel('Code', { exact: true }).fill(await world.otpFor(email));
      await page.getByText('Sign in', { exact: true }).click();
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
    },

    async close() {
      await browser.close();
      await site.close();
      await standins.close();
      await rm(stateDir, { recursive: true, force: true });
      if (dist.own) await rm(dist.dir, { recursive: true, force: true });
    },
  };
  return world;
}
