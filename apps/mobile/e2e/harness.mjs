// Shared set-up of the page tests: the stand-ins on free ports, the built page served the way the host
// serves it, headless Chromium, and a signed-in page with a test desktop host.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';

import { startStandins } from '../../../tools/standins/src/index.js';
import { buildPage } from './build.mjs';
import { serveExport } from './server.mjs';
import { accessHost } from './access-host.mjs';

export const STORAGE_KEY = Buffer.alloc(32, 0x5a).toString('base64');
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/** Starts everything; answers the harness, whose `close()` stops it all. */
export async function startHarness() {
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
  const s = standins.options.settings;
  const site = await serveExport(
    dist.dir,
    { backendUrl: s.backend_url, relayUrl: s.relay_url, siteUrl: s.site_url },
    standins,
  );
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
  let emails = 0;

  const h = {
    standins,
    site,
    browser,
    newEmail: () => `e2e-settings-${process.pid}-${++emails}@quorvex.test`,
    async otpFor(email) {
      const res = await fetch(`${standins.backendUrl}/__test/otp?email=${encodeURIComponent(email)}`);
      return (await res.json()).code;
    },
    /**
     * A fresh profile with the test host (`platform`: what `this_computer` and `computer_access` say),
     * signed in as a new user. Page errors are collected in `errors`.
     */
    async signedInPage({
      email = h.newEmail(),
      platform = 'windows',
      access = {},
      viewport,
      colorScheme,
      clock = false,
    } = {}) {
      const context = await browser.newContext({ viewport, colorScheme });
      if (clock) await context.clock.install();
      await context.addInitScript(accessHost, { storageKey: STORAGE_KEY, platform, access });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(site.url);
      await page.getByLabel('Email', { exact: true }).fill(email);
      await page.getByText('Email me a code', { exact: true }).click();
      await page.getByLabel('Code', { exact: true }).fill(await h.otpFor(email));
      await page.getByText('Sign in', { exact: true }).click();
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
      return { context, page, errors, email };
    },
    /** The user's own backend client in node, as another device. */
    async otherDevice(email) {
      const client = createClient(standins.backendUrl, s.backend_publishable_key, {
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
        realtime: { transport: class NoSocket {} },
      });
      await client.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
      const { error } = await client.auth.verifyOtp({ email, token: await h.otpFor(email), type: 'email' });
      assert.equal(error, null);
      return client;
    },
    async addSignIn(body) {
      const res = await fetch(`${standins.backendUrl}/__test/sign-in`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      const text = await res.text();
      assert.equal(res.status, 200, text);
      return JSON.parse(text);
    },
    async close() {
      await browser.close();
      await site.close();
      await standins.close();
      await rm(stateDir, { recursive: true, force: true });
      if (dist.own) await rm(dist.dir, { recursive: true, force: true });
    },
  };
  return h;
}

/** Goes to a route through the page's own navigation, the way a user does from the home screen. */
export async function openRoute(page, path) {
  await page.evaluate((p) => {
    window.history.pushState(null, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}
