// Shared set-up of the page tests and benchmarks: the stand-ins on free ports, the built page served the
// way the host serves it, headless Chromium with a test desktop host, signing in with an e-mailed code, and
// checklists made straight in the stand-in's store.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';

import { startStandins } from '../../../tools/standins/src/index.js';
import { arrangeChecklist, createItem } from '../../../tools/standins/src/checklist.js';
import { Companion } from '../../../tools/standins/src/companion-client.js';
import { buildPage } from './build.mjs';
import { serveExport } from './server.mjs';
import { accessHost } from './access-host.mjs';
import { captureModules, testHost } from './page-scripts.mjs';

export { APP_DIR } from './build.mjs';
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
  const withComputer = new Set();
  const { db } = standins.store;

  const h = {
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

    /**
     * A fresh profile with the plain test host and the page's modules within reach, not signed in.
     * Page errors, Content Security Policy reports among them, are collected in `errors`.
     */
    async openPage(viewport = { width: 400, height: 800 }, colorScheme = undefined) {
      const context = await browser.newContext({ viewport, colorScheme });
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
      // The code field shows once the code was sent; asking the stand-in for it before then finds none.
      const field = page.getByLabel('Code', { exact: true });
      await field.waitFor();
      await field.fill(await h.otpFor(email));
      await page.getByText('Sign in', { exact: true }).click();
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
    },

    /**
     * A fresh profile with the settings' test host (`platform`: what `this_computer` and `computer_access`
     * say), signed in as a new user. Page errors are collected in `errors`. With `setupSeen` the user has
     * seen the setup wizard, so the home screen's first load does not open it over the screen a test goes to.
     */
    async signedInPage({
      email = h.newEmail(),
      platform = 'windows',
      access = {},
      viewport,
      colorScheme,
      clock = false,
      setupSeen = true,
    } = {}) {
      const context = await browser.newContext({ viewport, colorScheme });
      if (clock) await context.clock.install();
      await context.addInitScript(accessHost, { storageKey: STORAGE_KEY, platform, access });
      if (setupSeen) {
        const key = `quorvex.setup_seen.${standins.store.userByEmail(email, true).id}`;
        await context.addInitScript((k) => localStorage.setItem(k, '1'), key);
      }
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(site.url);
      await h.signIn(page, email);
      return { context, page, errors, email };
    },

    /** A user whose checklist gets `items` in order, each { project, title, ... }; answers the user and the ids. */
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

    /**
     * A page with the plain test host signed in as `email`, who has a computer (so the home screen does not
     * send them to the setup wizard). Page errors are collected in `errors`.
     */
    async openSignedIn(email, { viewport = { width: 900, height: 900 }, colorScheme = 'light' } = {}) {
      if (!withComputer.has(email)) {
        await h.connect(email);
        withComputer.add(email);
      }
      const opened = await h.openPage(viewport, colorScheme);
      await h.signIn(opened.page, email);
      return opened;
    },
    url: (path = '/') => new URL(path, site.url).href,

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

/** A computer asks to be approved, and the page's approval step is opened with its code typed in. */
export async function typeApprovalCode(page, backendUrl, computer) {
  const login = await Companion.startLogin(backendUrl, computer);
  await openRoute(page, '/approve');
  await page.getByLabel('Code', { exact: true }).fill(login.user_code);
  return login;
}

/** Goes to a route through the page's own navigation, the way a user does from the home screen. */
export async function openRoute(page, path) {
  await page.evaluate((p) => {
    window.history.pushState(null, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}
