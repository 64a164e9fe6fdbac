// The built page in headless Chromium against the running stand-ins, with a test desktop host. The
// stand-ins listen on free ports (the test server points the page's baked-in addresses at them), and
// the page is served with the host's security policy.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { chromium } from 'playwright-core';

import { startStandins } from '../../../tools/standins/src/index.js';
import { Companion } from '../../../tools/standins/src/companion-client.js';
import { buildPage } from './build.mjs';
import { serveExport } from './server.mjs';
import { captureModules, testHost } from './page-scripts.mjs';

const STORAGE_KEY = Buffer.alloc(32, 0x5a).toString('base64');
const COMPUTER = { name: 'E2E-PC', os: 'windows', app_version: '0.2.39', machine_key: 'c0'.repeat(32) };
const SESSION_KEY = 'sb-127-auth-token';
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

let stateDir;
let standins;
let site;
let browser;
let distDir;
let ownDist = false;

const portOf = (url) => Number(new URL(url).port);

/** Starts the stand-ins on free ports, or again on the ports of `previous` with the same database. */
function startServices(previous) {
  return startStandins({
    stateDir,
    dbFile: join(stateDir, 'standins.sqlite'),
    otpInterval: 0,
    backendPort: previous ? portOf(previous.backendUrl) : 0,
    relayPort: previous ? portOf(previous.relayUrl) : 0,
    sitePort: previous ? portOf(previous.siteUrl) : 0,
    log: () => {},
  });
}

before(async () => {
  stateDir = await mkdtemp(join(tmpdir(), 'quorvex-e2e-state-'));
  standins = await startServices();
  ({ dir: distDir, own: ownDist } = await buildPage());
  const settings = standins.options.settings;
  const baked = { backendUrl: settings.backend_url, relayUrl: settings.relay_url, siteUrl: settings.site_url };
  site = await serveExport(distDir, baked, standins);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS });
});

after(async () => {
  await browser?.close();
  await site?.close();
  await standins?.close();
  if (stateDir) await rm(stateDir, { recursive: true, force: true });
  if (ownDist && distDir) await rm(distDir, { recursive: true, force: true });
});

let emails = 0;
const newEmail = () => `e2e-${process.pid}-${++emails}@quorvex.test`;

async function otpFor(email) {
  const res = await fetch(`${standins.backendUrl}/__test/otp?email=${encodeURIComponent(email)}`);
  const { code } = await res.json();
  assert.match(code, /^\d{6}$/);
  return code;
}

/** A fresh browser profile with the test host; page errors fail the test that reads them. */
async function openPage() {
  const context = await browser.newContext();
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
  assert.ok(site.readdressed() > 0, "the page's scripts do not hold the service addresses of config/settings.json");
  return { context, page, errors };
}

const emailField = (page) => page.getByLabel('Email', { exact: true });
const homeTitle = (page) => page.getByRole('heading', { name: 'Checklist' });

async function signIn(page, email) {
  // A user with a computer stays on the home screen; one without is sent to the setup wizard.
  await Companion.connectTo(standins.backendUrl, email, { name: 'E2E box', platform: 'linux', machineKey: email });
  await emailField(page).fill(email);
  await page.getByText('Email me a code', { exact: true }).click();
  // The code field shows once the code was sent; asking the stand-in for it before then finds none.
  const field = page.getByLabel('Code', { exact: true });
  await field.waitFor();
  await field.fill(await otpFor(email));
  await page.getByText('Sign in', { exact: true }).click();
  await homeTitle(page).waitFor();
}

const hostCalls = (page, command) =>
  page.evaluate((c) => window.__hostCalls.filter((call) => call.command === c).length, command);

/** A second device of the same user, as the backend client library in node. */
async function otherDevice(email) {
  const client = createClient(standins.backendUrl, standins.options.settings.backend_publishable_key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Node 20 has no WebSocket; this client never opens a realtime channel.
    realtime: { transport: class NoSocket {} },
  });
  const sent = await client.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
  assert.equal(sent.error, null);
  const { error } = await client.auth.verifyOtp({ email, token: await otpFor(email), type: 'email' });
  assert.equal(error, null);
  return client;
}

describe('signing in', () => {
  it('signs in with the e-mailed code, stays signed in across a reload, and keeps the session sealed', async () => {
    const { context, page, errors } = await openPage();
    try {
      await emailField(page).waitFor();
      const email = newEmail();
      await signIn(page, email);
      assert.equal(new URL(page.url()).pathname, '/');
      assert.equal(await emailField(page).count(), 0);
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'this_computer'));
      assert.equal(await hostCalls(page, 'this_computer'), 1);

      // Neither the header nor the browser's history leads back to the sign-in screen.
      assert.equal(await page.getByRole('button', { name: /back$/i }).count(), 0);
      await page.goBack().catch(() => null);
      const back = page.url();
      if (back.startsWith(site.url)) {
        assert.notEqual(new URL(back).pathname, '/sign-in');
        await homeTitle(page).waitFor();
      } else {
        assert.equal(back, 'about:blank');
        await page.goForward();
        await homeTitle(page).waitFor();
      }
      assert.equal(await emailField(page).count(), 0);

      await page.reload();
      await homeTitle(page).waitFor();
      assert.equal(await emailField(page).count(), 0);
      // The stored session appeared once more, so it was registered once more.
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'this_computer'));
      assert.equal(await hostCalls(page, 'this_computer'), 1);

      const token = await page.evaluate(async () => {
        const { data } = await window.__modules.backend.supabase.auth.getSession();
        return data.session.access_token;
      });
      const stored = Object.fromEntries(await page.evaluate(() => Object.entries(localStorage)));
      assert.match(stored[SESSION_KEY] ?? '', /^v1:[A-Za-z0-9+/=]+$/);
      for (const value of Object.values(stored)) {
        assert.ok(!value.includes('access_token'), 'a stored value holds the session in the clear');
        assert.ok(!value.includes(token), 'a stored value holds the access token');
      }

      // The backend holds this computer's sign-in, with the host's record.
      const other = await otherDevice(email);
      const { data: signIns, error } = await other.rpc('my_sign_ins');
      assert.equal(error, null);
      const desktop = signIns.filter((s) => s.kind === 'desktop' && s.name === COMPUTER.name);
      assert.ok(desktop.length >= 1, JSON.stringify(signIns));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('is signed out by its next table call after another device ended its sign-in', async () => {
    const { context, page, errors } = await openPage();
    try {
      const email = newEmail();
      await signIn(page, email);
      const other = await otherDevice(email);
      const { error } = await other.rpc('end_other_sign_ins');
      assert.equal(error, null);

      const answer = await page.evaluate(async () => {
        const { error } = await window.__modules.backend.supabase.from('machines').select('id');
        return error?.message ?? null;
      });
      // A poll of the page's own may meet the ended sign-in first: the call then goes without a token.
      assert.match(answer ?? '', /^(session_ended|not_authenticated)$/);
      await emailField(page).waitFor();
      assert.equal(await homeTitle(page).count(), 0);
      await page.waitForFunction((key) => localStorage.getItem(key) === null, SESSION_KEY);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('live socket', () => {
  it('reconnects after the relay restarts and notifies every subscriber once', async () => {
    const { context, page, errors } = await openPage();
    const sockets = [];
    page.on('websocket', (ws) => sockets.push(ws.url()));
    try {
      await signIn(page, newEmail());
      await page.evaluate(() => {
        window.__notified = [0, 0, 0];
        const { subscribeLive } = window.__modules.live;
        subscribeLive(['alerts'], () => window.__notified[0]++);
        subscribeLive(['checklist'], () => window.__notified[1]++);
        subscribeLive(['prompts'], () => window.__notified[2]++);
      });
      await page.waitForFunction(() => window.__modules.live.isLiveUp() && window.__modules.live.liveId() !== null);
      const before = sockets.length;
      assert.ok(before >= 1);
      const liveUrl = `${standins.relayUrl.replace(/^http/, 'ws')}/v1/live`;
      assert.ok(
        sockets.every((url) => url === liveUrl),
        sockets.join(),
      );

      const previous = standins;
      await previous.close();
      standins = await startServices(previous);

      // The first retry waits 2-3 s; then every subscriber's call comes 400 ms after the open.
      await page.waitForFunction(() => window.__notified.every((n) => n > 0), null, { timeout: 15000 });
      await page.waitForTimeout(1000);
      assert.deepEqual(await page.evaluate(() => window.__notified), [1, 1, 1]);
      assert.equal(await page.evaluate(() => window.__modules.live.isLiveUp()), true);
      assert.equal(sockets.length, before + 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('live socket across window shows', () => {
  it('keeps its socket when the window is shown again', async () => {
    const { context, page, errors } = await openPage();
    const sockets = [];
    page.on('websocket', (ws) => sockets.push(ws.url()));
    try {
      await signIn(page, newEmail());
      await page.evaluate(() => {
        window.__notified = 0;
        window.__authEvents = [];
        window.__modules.live.subscribeLive(['alerts'], () => window.__notified++);
        window.__modules.backend.supabase.auth.onAuthStateChange((event) => window.__authEvents.push(event));
      });
      await page.waitForFunction(() => window.__modules.live.isLiveUp());
      const before = sockets.length;
      const seen = await page.evaluate(() => window.__authEvents.length);

      // What the window does each time it is shown again: the client repeats its sign-in.
      for (let i = 0; i < 3; i++) {
        await page.evaluate(() => window.dispatchEvent(new Event('visibilitychange')));
        await page.waitForFunction((n) => window.__authEvents.length > n, seen + i);
      }
      await page.waitForTimeout(1500);
      assert.deepEqual((await page.evaluate(() => window.__authEvents)).slice(seen), [
        'SIGNED_IN',
        'SIGNED_IN',
        'SIGNED_IN',
      ]);
      assert.equal(sockets.length, before);
      assert.equal(await page.evaluate(() => window.__modules.live.isLiveUp()), true);
      assert.equal(await page.evaluate(() => window.__notified), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('unknown paths', () => {
  const unknown = ['/nope', '/_sitemap', '/settings/x/y', '/+not-found'];
  const routerPages = (page) => page.getByText(/unmatched|sitemap/i).count();

  it("lead to the first available route, never to the router's own pages", async () => {
    const { context, page, errors } = await openPage();
    try {
      await emailField(page).waitFor();
      for (const path of unknown) {
        await page.goto(site.url + path);
        await emailField(page).waitFor();
        await page.waitForURL((url) => url.pathname === '/sign-in');
        assert.equal(await routerPages(page), 0, path);
      }
      await signIn(page, newEmail());
      for (const path of unknown) {
        await page.goto(site.url + path);
        await homeTitle(page).waitFor();
        await page.waitForURL((url) => url.pathname === '/');
        assert.equal(await routerPages(page), 0, path);
        assert.equal(await page.getByRole('button', { name: /back$/i }).count(), 0, path);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('focus and disabled states', () => {
  // The colour tables' tint, as the browser computes it.
  const TINT = { light: 'rgb(21, 128, 61)', dark: 'rgb(61, 220, 132)' };
  const SECONDARY = { light: 'rgb(107, 107, 115)', dark: 'rgb(154, 154, 162)' };
  const shots = process.env.QUORVEX_E2E_SCREENSHOTS;
  const sendButton = (page) => page.getByRole('button', { name: 'Email me a code' });

  for (const scheme of ['light', 'dark']) {
    it(`draws keyboard focus in the tint and a legible disabled button, ${scheme}`, async () => {
      const { context, page, errors } = await openPage();
      try {
        await page.emulateMedia({ colorScheme: scheme });
        await page.setViewportSize({ width: 480, height: 720 });
        await emailField(page).waitFor();
        const label = page.getByText('Email me a code', { exact: true });
        assert.equal(await label.evaluate((el) => getComputedStyle(el).color), SECONDARY[scheme]);
        if (shots) await page.screenshot({ path: `${shots}/disabled-${scheme}.png` });

        await emailField(page).fill('ann@example.com');
        await emailField(page).focus();
        await page.keyboard.press('Tab');
        const ring = await sendButton(page).evaluate((el) => {
          const s = getComputedStyle(el);
          return [el === document.activeElement, s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];
        });
        assert.deepEqual(ring, [true, 'solid', '2px', TINT[scheme], '2px']);
        if (shots) await page.screenshot({ path: `${shots}/focused-${scheme}.png` });

        // The field draws the same ring; a pointer press draws none.
        const field = await emailField(page).evaluate((el) => {
          el.focus();
          return getComputedStyle(el).outlineColor;
        });
        assert.equal(field, TINT[scheme]);
        await sendButton(page).evaluate((el) => el.blur());
        await page.mouse.click(5, 5);
        assert.equal(await sendButton(page).evaluate((el) => getComputedStyle(el).outlineStyle), 'none');
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('appearance', () => {
  // The header bar: the nearest box around the title that paints a background.
  const headerColour = (page) =>
    homeTitle(page).evaluate((el) => {
      for (let node = el; node; node = node.parentElement) {
        const colour = getComputedStyle(node).backgroundColor;
        if (colour && colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
      }
      return null;
    });
  const LIGHT = 'rgb(242, 242, 247)';
  const DARK = 'rgb(0, 0, 0)';
  // The page renders the new scheme after the change's event, not within it: read until it shows (or
  // the last reading, for the assertion's message).
  const headerBecomes = async (page, colour) => {
    let seen = await headerColour(page);
    for (let i = 0; i < 50 && seen !== colour; i++) {
      await page.waitForTimeout(100);
      seen = await headerColour(page);
    }
    return seen;
  };

  it('recolours the header at once when the appearance changes', async () => {
    const { context, page, errors } = await openPage();
    try {
      await page.emulateMedia({ colorScheme: 'light' });
      await signIn(page, newEmail());
      assert.equal(await headerColour(page), LIGHT);

      const choose = (choice) => page.evaluate((c) => window.__modules.appearance.setAppearance(c), choice);
      await choose('dark');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvex.appearance')), 'dark');
      assert.equal(await headerBecomes(page, DARK), DARK);

      await choose('system');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvex.appearance')), null);
      assert.equal(await headerBecomes(page, LIGHT), LIGHT);
      // Following the system's scheme live.
      await page.emulateMedia({ colorScheme: 'dark' });
      assert.equal(await headerBecomes(page, DARK), DARK);

      // The stored choice holds at the next start.
      await choose('light');
      await page.reload();
      await homeTitle(page).waitFor();
      assert.equal(await headerColour(page), LIGHT);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
