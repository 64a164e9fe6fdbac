// The alert screens in headless Chromium against the stand-ins: loads and their queries, relay notices,
// live updates and the fallback tick, "Clear all", the wide layout, the alert screen and swiping.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { createClient } from '@supabase/supabase-js';

import { APP_DIR, startHarness } from './harness.mjs';
import { hold } from './hold.mjs';

const COMPANION = resolve(APP_DIR, '../../tools/standins/bin/companion.mjs');
let world;

before(async () => {
  world = await startHarness();
});
after(async () => {
  await world?.close();
});

/** A new user with one computer (so no setup wizard opens), signed in on a fresh page. */
async function signedIn(viewport) {
  const email = world.newEmail();
  const pc = await world.connect(email);
  const { context, page, errors } = await world.openPage(viewport);
  await world.signIn(page, email);
  return { email, pc, context, page, errors };
}

const post = (pc, fields = {}) => pc.alert({ tool: 'claude', type: 'finished', ...fields });
const showAlerts = (page) => page.getByRole('tab', { name: /^Alerts/ }).click();
/** A text on the screen, not the words the page's live region says (error notices are said there too). */
const onScreen = (page, text, options) => page.locator('#root').getByText(text, options);
const row = (page, title) => page.getByRole('button', { name: new RegExp(`: ${title}\\. `) });

/** Records the page's reads of `events`: [{ at, query }]. */
function eventReads(page) {
  const reads = [];
  page.on('request', (req) => {
    const url = new URL(req.url());
    if (req.method() === 'GET' && url.pathname === '/rest/v1/events') reads.push({ at: Date.now(), query: url.search });
  });
  return reads;
}

/** The user's own backend client in node, signed in with a code. */
async function ownClient(email) {
  const client = createClient(world.standins.backendUrl, world.standins.options.settings.backend_publishable_key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: class NoSocket {} },
  });
  await client.auth.signInWithOtp({ email });
  const { error } = await client.auth.verifyOtp({ email, token: await world.otpFor(email), type: 'email' });
  assert.equal(error, null);
  return client;
}

/**
 * Waits until the page's reads of `events` are over: none sent, answered or in flight for 1.5 s (a busy
 * stand-in may answer one sent before the call much later).
 */
async function quiet(page) {
  let last = Date.now();
  const open = new Set();
  const events = (req) => new URL(req.url()).pathname === '/rest/v1/events';
  const sent = (req) => {
    if (!events(req)) return;
    open.add(req);
    last = Date.now();
  };
  const over = (req) => {
    if (!events(req)) return;
    open.delete(req);
    last = Date.now();
  };
  page.on('request', sent);
  page.on('requestfinished', over);
  page.on('requestfailed', over);
  while (open.size > 0 || Date.now() - last < 1500) await page.waitForTimeout(200);
  page.off('request', sent);
  page.off('requestfinished', over);
  page.off('requestfailed', over);
}

/** Waits up to 10 s for `check` to answer true: a row leaves the list before its write reaches the backend. */
async function until(check, what) {
  for (const end = Date.now() + 10_000; !(await check()); await new Promise((r) => setTimeout(r, 100)))
    if (Date.now() > end) assert.fail(`still not so after 10 s: ${what}`);
}

/**
 * Swipes `card` open with the pointer, then moves the pointer off it. Answers the button `label` the swipe
 * revealed at the row's right end, or null.
 */
async function swipeOpen(page, card, label) {
  const box = await card.boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width - 40, y);
  await page.mouse.down();
  for (let dx = 10; dx <= 220; dx += 10) await page.mouse.move(box.x + box.width - 40 - dx, y);
  await page.mouse.up();
  await page.mouse.move(5, 5);
  await page.waitForTimeout(400);
  for (const b of await page.getByRole('button', { name: label, exact: true }).all()) {
    const at = await b.boundingBox();
    if (at && at.y >= box.y && at.y < box.y + box.height && at.x > box.x + box.width - 110) return b;
  }
  return null;
}

async function openIds(email) {
  const client = await ownClient(email);
  const { data } = await client.from('events').select('id').is('archived_at', null).is('resolved_at', null);
  return new Set(data.map((e) => e.id));
}

describe('alerts model', () => {
  it('loads with two queries without a scope and three with one, each alert once, newest first', async () => {
    const { pc, context, page, errors } = await signedIn();
    try {
      const waiting = await post(pc, { type: 'needs_input', project: 'api' });
      const done = await post(pc, { project: 'web' });
      // The home screen loads on the relay's notices of the two alerts; only the loads below are counted.
      await quiet(page);
      const reads = eventReads(page);
      const load = (scope) =>
        page.evaluate(async (s) => {
          const { data, error } = await window.__modules.alerts.loadAlerts(s);
          return error ? { error: error.message } : data.map((e) => e.id);
        }, scope);

      assert.deepEqual(await load(undefined), [done.id, waiting.id]);
      assert.equal(reads.length, 2);
      assert.deepEqual(await load({ machineId: null, project: 'api' }), [done.id, waiting.id]);
      assert.equal(reads.length, 5);
      assert.ok(reads[4].query.includes('project=eq.api'), reads[4].query);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('fails the whole load when the needs-attention query fails, and caches nothing', async () => {
    const { pc, context, page } = await signedIn();
    try {
      // Broken before the alert comes, once the loads after the sign-in are over (one answered after the
      // alert came would hold it): the home screen's own load on the relay's notice of it fails too, so
      // nothing but the load below could have cached it.
      await quiet(page);
      await page.route(/\/rest\/v1\/events\?.*type=in\./, (route) =>
        route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"attention query broke"}' }),
      );
      const fresh = await post(pc, { type: 'failed' });
      const answer = await page.evaluate(async (id) => {
        const { loadAlerts, cachedAlert } = window.__modules.alerts;
        const { data, error } = await loadAlerts();
        return { data: data ?? null, error: error?.message ?? null, cached: cachedAlert(id) };
      }, fresh.id);
      assert.deepEqual(answer, { data: null, error: 'attention query broke', cached: null });
    } finally {
      await context.close();
    }
  });

  it('sends the first 200 of 250 archived ids to the relay', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      const ids = [];
      for (let i = 0; i < 250; i++) ids.push((await post(pc, { project: `p${i % 3}` })).id);
      const notice = page.waitForRequest((req) => req.url().endsWith('/v1/alerts/cleared'));
      const error = await page.evaluate((list) => window.__modules.alerts.setArchived(list, true), ids);
      assert.equal(error, null);
      const req = await notice;
      assert.ok(req.url().startsWith(world.standins.relayUrl));
      const body = JSON.parse(req.postData());
      assert.deepEqual(Object.keys(body), ['event_ids', 'except_channel', 'live_id']);
      assert.deepEqual(body.event_ids, ids.slice(0, 200));
      assert.equal(body.except_channel, null);
      assert.equal((await (await req.response()).json()).ok, true);
      assert.equal((await openIds(email)).size, 0);
    } finally {
      await context.close();
    }
  });
});

/** Runs the stand-ins' companion command for this test's computer. */
function companionCommand(...args) {
  const state = join(world.stateDir, 'companion-cli.json');
  return promisify(execFile)(process.execPath, [
    COMPANION,
    ...args,
    '--backend',
    world.standins.backendUrl,
    '--state-file',
    state,
  ]).then((r) => JSON.parse(r.stdout));
}

/** The `count` of every set_open_count the page sent to the host. */
const trayCounts = (page) =>
  page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'set_open_count').map((c) => c.args.count));

describe('home screen', () => {
  it('shows an alert posted by the companion command through the live notice, and counts it in the tray', async () => {
    const { email, context, page, errors } = await signedIn();
    try {
      await companionCommand('connect', '--email', email, '--name', 'Command PC', '--platform', 'linux');
      await showAlerts(page);
      await page.getByText('No alerts yet', { exact: true }).waitFor();
      await page.waitForFunction(() => window.__modules.live.isLiveUp());
      const reads = eventReads(page);
      // While the socket is up the tick loads nothing, so only the notice can bring the alert.
      await companionCommand('alert', '--type', 'needs_input', '--label', 'Posted by the command', '--project', 'cli');
      await row(page, 'Posted by the command').waitFor({ timeout: 3000 });
      assert.ok(reads.length >= 2 && reads.length <= 4, `${reads.length} reads`);
      assert.equal((await trayCounts(page)).at(-1), 1);
      assert.equal(await page.getByRole('tab', { name: 'Alerts (1)' }).count(), 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('loads every 15 s while the relay cannot be reached', async () => {
    const { pc, context, page } = await signedIn();
    try {
      await context.routeWebSocket(/\/v1\/live$/, (ws) => ws.close());
      // Counted from the new document on: the page before the reload may still be loading.
      await page.reload({ waitUntil: 'commit' });
      const reads = eventReads(page);
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
      await post(pc, { session_label: 'Arrived while the relay was down' });
      // The first load follows the focus as the screen mounts; the tick then loads every 15 s.
      const base = () => reads.filter((r) => !r.query.includes('type=in.'));
      while (base().length === 0) await page.waitForTimeout(100);
      await page.waitForTimeout(base()[0].at + 31_000 - Date.now());
      const loads = base().map((r) => r.at);
      assert.equal(loads.length, 3, JSON.stringify(loads));
      for (const gap of [loads[1] - loads[0], loads[2] - loads[1]])
        assert.ok(gap > 13_000 && gap < 17_000, `${gap} ms between loads`);
      assert.equal(await page.evaluate(() => window.__modules.live.isLiveUp()), false);
      await showAlerts(page);
      await row(page, 'Arrived while the relay was down').waitFor();
    } finally {
      await context.close();
    }
  });

  it('"Clear all" archives what was shown and leaves an alert that arrived after it', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      await context.routeWebSocket(/\/v1\/live$/, (ws) => ws.close());
      for (const label of ['First', 'Second', 'Third']) await post(pc, { session_label: label });
      await page.reload();
      await showAlerts(page);
      await row(page, 'Third').waitFor();
      const late = await post(pc, { session_label: 'Late' });
      await page.getByText('Clear all', { exact: true }).click();
      await page.getByText('No alerts yet', { exact: true }).waitFor();
      const dialog = await page.evaluate(() => window.__hostCalls.find((c) => c.command === 'dialog.message').args);
      assert.deepEqual(
        [dialog.title, dialog.message, dialog.ok_label],
        ['Clear all alerts?', 'They move to the archive, where you can restore them for 7 days.', 'Clear all'],
      );
      assert.equal((await trayCounts(page)).at(-1), 0);
      assert.deepEqual([...(await openIds(email))], [late.id]);
    } finally {
      await context.close();
    }
  });

  it('archives a row swiped open with the pointer', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      const keep = await post(pc, { session_label: 'Stays' });
      await post(pc, { session_label: 'Swiped away' });
      await page.reload();
      await showAlerts(page);
      const card = row(page, 'Swiped away');
      // The swipe alone archives nothing; its button does, once the pointer has left the row.
      const revealed = await swipeOpen(page, card, 'Archive');
      assert.equal(await card.count(), 1);
      assert.equal(new URL(page.url()).pathname, '/', 'the drag also pressed the row');
      assert.ok(revealed, 'no Archive button beside the swiped row');
      await revealed.click();
      await card.waitFor({ state: 'detached' });
      await until(async () => (await openIds(email)).size === 1, 'one open alert');
      assert.deepEqual([...(await openIds(email))], [keep.id]);
    } finally {
      await context.close();
    }
  });

  it('archives a row through its hover action with a mouse click', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      const keep = await post(pc, { session_label: 'Stays' });
      await post(pc, { session_label: 'Hovered away' });
      await page.reload();
      await showAlerts(page);
      const card = row(page, 'Hovered away');
      const box = await card.boundingBox();
      // The hover action lies beside the card, inside the row; nothing shows it before the pointer is there.
      const hoverAction = (card) => card.locator('xpath=../*[@role="button"][@aria-label="Archive"]');
      const action = hoverAction(card);
      assert.equal(await action.count(), 0);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await action.waitFor();
      const at = await action.boundingBox();
      assert.ok(
        at.y < box.y + 30 && at.x > box.x + box.width - 120,
        `the action is not at the top right: ${JSON.stringify(at)}`,
      );
      // A real press and release, as a mouse does it: the swipe container captures the pointer between them.
      await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
      await page.mouse.down();
      await page.mouse.up();
      await card.waitFor({ state: 'detached' });
      assert.equal(new URL(page.url()).pathname, '/', 'the click also pressed the row');
      await until(async () => (await openIds(email)).size === 1, 'one open alert');
      assert.deepEqual([...(await openIds(email))], [keep.id]);
      // Leaving the remaining row still hides its action.
      const other = await row(page, 'Stays').boundingBox();
      await page.mouse.move(other.x + other.width / 2, other.y + other.height / 2);
      await hoverAction(row(page, 'Stays')).waitFor();
      await page.mouse.move(5, 5);
      await hoverAction(row(page, 'Stays')).waitFor({ state: 'detached' });
    } finally {
      await context.close();
    }
  });

  it('archives nothing at the first click after an alert arriving above moved the rows under a resting pointer', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      await post(pc, { session_label: 'Below' });
      await post(pc, { session_label: 'Rested on' });
      await page.reload();
      await showAlerts(page);
      const card = row(page, 'Rested on');
      const box = await card.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const action = card.locator('xpath=../*[@role="button"][@aria-label="Archive"]');
      const at = await action.boundingBox();
      await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);

      await post(pc, { session_label: 'Arrived' });
      await row(page, 'Arrived').waitFor();
      await until(async () => (await card.boundingBox()).y > box.y + 20, 'the rested-on row moved down');
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForTimeout(500);
      assert.equal(await row(page, 'Arrived').count(), 1);
      assert.equal(await card.count(), 1);
      assert.equal((await openIds(email)).size, 3);

      // Once the pointer moves, the action under it is the one it shows.
      const arrived = row(page, 'Arrived');
      await page.mouse.move(at.x + at.width / 2 - 2, at.y + at.height / 2);
      await page.mouse.down();
      await page.mouse.up();
      await arrived.waitFor({ state: 'detached' });
      await until(async () => (await openIds(email)).size === 2, 'two open alerts');
    } finally {
      await context.close();
    }
  });

  it('archives the row a scroll of the wheel brought under the pointer at the next click', async () => {
    const { email, pc, context, page } = await signedIn({ width: 400, height: 600 });
    try {
      for (let i = 6; i >= 1; i--) await post(pc, { session_label: `Row ${i}` });
      await page.reload();
      await showAlerts(page);
      const first = await row(page, 'Row 1').boundingBox();
      const pitch = (await row(page, 'Row 2').boundingBox()).y - first.y;
      await page.mouse.move(first.x + first.width / 2, first.y + first.height / 2);
      const action = await row(page, 'Row 1')
        .locator('xpath=../*[@role="button"][@aria-label="Archive"]')
        .boundingBox();
      await page.mouse.move(action.x + action.width / 2, action.y + action.height / 2);
      await page.mouse.wheel(0, pitch);
      await until(async () => Math.abs((await row(page, 'Row 2').boundingBox()).y - first.y) < 1, 'Row 2 on top');
      await row(page, 'Row 2').locator('xpath=../*[@role="button"][@aria-label="Archive"]').waitFor();
      await page.mouse.down();
      await page.mouse.up();
      await row(page, 'Row 2').waitFor({ state: 'detached' });
      await until(async () => (await openIds(email)).size === 5, 'five open alerts');
      assert.equal(await row(page, 'Row 1').count(), 1);
    } finally {
      await context.close();
    }
  });

  it('draws the rows that fit first, and the rest as the list scrolls to its end', async () => {
    const { pc, context, page } = await signedIn({ width: 400, height: 700 });
    try {
      // 60 open alerts served to the page's reads: 30 that need the user, then 30 finished.
      const at = (i) => new Date(Date.now() - (i + 1) * 60_000).toISOString();
      const alerts = Array.from({ length: 60 }, (_, i) => ({
        id: `listed-${i}`,
        tool: 'claude',
        type: i < 30 ? 'needs_input' : 'finished',
        project: 'long list',
        session_id: null,
        session_label: `Listed ${i}`,
        duration_s: null,
        summary: null,
        created_at: at(i),
        archived_at: null,
        resolved_at: null,
        resolved_by: null,
        app: null,
        tab: null,
        link: null,
        session_note: null,
        machine_id: pc.machine.id,
      }));
      await page.route(/\/rest\/v1\/events\?/, (route) =>
        route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(alerts) }),
      );
      await page.reload();
      await page.getByRole('tab', { name: 'Alerts (60)' }).waitFor();
      // The first frame that shows the list: its rows reach the window's bottom and none lies below it.
      const first = await page.evaluate(
        () =>
          new Promise((done) => {
            const rows = () => [
              ...document.querySelectorAll('[aria-label^="Needs you: "], [aria-label^="Finished: "]'),
            ];
            const check = () => {
              if (rows().length === 0) return requestAnimationFrame(check);
              const last = rows().at(-1).getBoundingClientRect();
              done({ count: rows().length, top: last.top, bottom: last.bottom, height: innerHeight });
            };
            [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith('Alerts')).click();
            requestAnimationFrame(check);
          }),
      );
      assert.ok(first.top < first.height && first.bottom >= first.height, JSON.stringify(first));
      assert.ok(first.count < 10, JSON.stringify(first));
      // Scrolling on mounts the rest, down to the last alert under its section header.
      const list = await row(page, 'Listed 0').boundingBox();
      await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
      const last = row(page, 'Listed 59');
      for (let i = 0; i < 60 && !(await last.count()); i++) {
        await page.mouse.wheel(0, 800);
        await page.waitForTimeout(50);
      }
      await last.scrollIntoViewIfNeeded();
      const box = await last.boundingBox();
      assert.ok(box && box.y + box.height <= 700, JSON.stringify(box));
      assert.equal(await page.getByRole('heading', { name: 'FINISHED' }).count(), 1);
      assert.equal(await page.getByRole('button', { name: /^(Needs you|Finished): Listed / }).count(), 60);
    } finally {
      await context.close();
    }
  });

  it('shows the first alert in the wide detail pane and moves on when it is archived there', async () => {
    const { pc, context, page } = await signedIn({ width: 1280, height: 800 });
    try {
      await post(pc, { session_label: 'Older finished' });
      await post(pc, { type: 'needs_input', session_label: 'Needs an answer' });
      await post(pc, { session_label: 'Newest finished' });
      await page.reload();
      await showAlerts(page);
      // The detail's title is the one text in 24 pt.
      const paneTitle = (text) =>
        page.waitForFunction(
          (t) =>
            [...document.querySelectorAll('div[dir="auto"]')].some(
              (el) => getComputedStyle(el).fontSize === '24px' && el.textContent === t,
            ),
          text,
        );
      await paneTitle('Needs an answer');
      const selected = await row(page, 'Needs an answer').evaluate((el) => getComputedStyle(el).borderColor);
      assert.equal(selected, 'rgb(21, 128, 61)');
      // The pane's own button is the last "Archive" on the page.
      await page.getByRole('button', { name: 'Archive', exact: true }).last().click();
      await paneTitle('Newest finished');
      await row(page, 'Needs an answer').waitFor({ state: 'detached' });
      await row(page, 'Older finished').click();
      await paneTitle('Older finished');
    } finally {
      await context.close();
    }
  });
});

describe('alert screen', () => {
  it('says an alert that does not exist is no longer available', async () => {
    const { context, page } = await signedIn();
    try {
      await page.goto(`${world.site.url}/alert/00000000-0000-4000-8000-000000000000`);
      await onScreen(page, 'This alert is no longer available.', { exact: true }).waitFor();
      assert.equal(await page.getByText('Archive', { exact: true }).count(), 0);
    } finally {
      await context.close();
    }
  });

  it('leaves the alert in front alone when an archive answers after its screen has gone', async () => {
    const { email, pc, context, page } = await signedIn();
    try {
      const second = await post(pc, { session_label: 'Second' });
      const first = await post(pc, { session_label: 'First' });
      await page.reload();
      await showAlerts(page);
      await row(page, 'First').click();
      await page.waitForURL((url) => url.pathname === `/alert/${first.id}`);
      let release;
      const gate = new Promise((r) => (release = r));
      const sent = page.waitForRequest((r) => r.method() === 'PATCH' && r.url().includes('/rest/v1/events'));
      await page.route('**/rest/v1/events?**', async (route) => {
        if (route.request().method() !== 'PATCH') return route.fallback();
        const response = await route.fetch();
        await gate;
        await route.fulfill({ response });
      });
      await page.getByRole('button', { name: 'Archive', exact: true }).click();
      await sent;

      await page.getByRole('link', { name: /, back$/ }).click();
      await row(page, 'Second').click();
      await page.waitForURL((url) => url.pathname === `/alert/${second.id}`);
      await page.getByRole('main').getByText('Second', { exact: true }).waitFor();
      const answered = page.waitForEvent('requestfinished', (r) => r.method() === 'PATCH');
      release();
      await answered;
      await page.waitForTimeout(500);
      assert.equal(new URL(page.url()).pathname, `/alert/${second.id}`);
      assert.deepEqual([...(await openIds(email))], [second.id]);
    } finally {
      await context.close();
    }
  });

  it('saves a changed note once and sends nothing for blanks around the same text', async () => {
    const { context, page, pc } = await signedIn();
    try {
      const alert = await post(pc, { session_id: 's-note', session_label: 'With a note' });
      const saves = [];
      page.on('request', (req) => {
        if (req.url().includes('/rest/v1/rpc/set_session_note')) saves.push(JSON.parse(req.postData()));
      });
      await page.goto(`${world.site.url}/alert/${alert.id}`);
      const field = page.getByLabel('Note on this session');
      await field.fill('Ship the fix');
      await field.blur();
      await page.getByText('Shown under the name of every alert from this session.').waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(saves, [{ p_event_id: alert.id, p_note: 'Ship the fix' }]);
      await field.fill('   Ship the fix  ');
      await field.blur();
      await page.waitForTimeout(500);
      assert.equal(saves.length, 1);
      // Enter ends the editing and saves, without adding a line.
      await field.fill('Ship it');
      await field.press('Enter');
      await page.waitForTimeout(500);
      assert.deepEqual(saves.at(-1), { p_event_id: alert.id, p_note: 'Ship it' });
      assert.equal(await field.inputValue(), 'Ship it');
    } finally {
      await context.close();
    }
  });

  it('shows a note saved since the list was loaded when the alert is chosen again, and leaving the field keeps it', async () => {
    const { context, page, pc } = await signedIn({ width: 1280, height: 800 });
    try {
      await post(pc, { session_id: 's-pane-other', session_label: 'Other alert' });
      const noted = await post(pc, { session_id: 's-pane-note', type: 'needs_input', session_label: 'Noted' });
      await page.reload();
      await showAlerts(page);
      const field = page.getByLabel('Note on this session');
      await row(page, 'Noted').click();
      await field.fill('Ship the fix');
      await field.blur();
      await page.getByText('Shown under the name of every alert from this session.').waitFor();
      await row(page, 'Other alert').click();
      await row(page, 'Noted').click();
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Note on this session"]')?.value === 'Ship the fix',
      );
      await field.focus();
      await field.blur();
      await page.waitForTimeout(500);
      const stored = world.standins.store.db.prepare('SELECT session_note FROM events WHERE id = ?').get(noted.id);
      assert.equal(stored.session_note, 'Ship the fix');
    } finally {
      await context.close();
    }
  });
});

describe('archive screen', () => {
  /** Archives the alerts with `ids` of `email` the way the demo filler does. */
  async function archive(email, ids) {
    const res = await fetch(`${world.standins.backendUrl}/__test/archive`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, event_ids: ids }),
    });
    assert.equal(res.status, 200, await res.text());
  }
  const archivedAt = (id) =>
    world.standins.store.db.prepare('SELECT archived_at FROM events WHERE id = ?').get(id).archived_at;
  const hoverRestore = async (page, title) => {
    const card = row(page, title);
    const box = await card.boundingBox();
    await page.mouse.move(5, 5);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const action = card.locator('xpath=../*[@role="button"][@aria-label="Restore"]');
    await action.click();
    return card;
  };

  it('restores by hover, swipe and long press, and brings back a row whose restore failed', async () => {
    const { email, pc, context, page, errors } = await signedIn();
    try {
      const alerts = {};
      for (const label of ['Hovered', 'Swiped', 'Held', 'Refused', 'Handled'])
        alerts[label] = await post(pc, { session_label: label });
      await pc.resolve({ event_ids: [alerts.Handled.id] });
      await archive(
        email,
        ['Hovered', 'Swiped', 'Held', 'Refused'].map((l) => alerts[l].id),
      );
      await page.goto(`${world.site.url}/archive`);
      await row(page, 'Refused').waitFor();

      // A handled alert only opens: no hover action.
      const handled = await row(page, 'Handled').boundingBox();
      await page.mouse.move(handled.x + handled.width / 2, handled.y + handled.height / 2);
      await page.waitForTimeout(300);
      assert.equal(await row(page, 'Handled').locator('xpath=../*[@role="button"][@aria-label="Restore"]').count(), 0);

      const restored = (label) => until(() => archivedAt(alerts[label].id) === null, `${label} restored`);
      const hovered = await hoverRestore(page, 'Hovered');
      await hovered.waitFor({ state: 'detached' });
      await restored('Hovered');

      const swiped = row(page, 'Swiped');
      const revealed = await swipeOpen(page, swiped, 'Restore');
      assert.ok(archivedAt(alerts.Swiped.id), 'the swipe alone restored it');
      assert.ok(revealed, 'no Restore button beside the swiped row');
      await revealed.click();
      await swiped.waitFor({ state: 'detached' });
      await restored('Swiped');

      // A long press asks first, with the alert's title.
      const held = row(page, 'Held');
      const at = await held.boundingBox();
      await page.mouse.move(at.x + 30, at.y + at.height / 2);
      await page.mouse.down();
      await page.waitForTimeout(900);
      await page.mouse.up();
      await held.waitFor({ state: 'detached' });
      const dialog = await page.evaluate(() => window.__hostCalls.findLast((c) => c.command === 'dialog.message').args);
      assert.deepEqual([dialog.title, dialog.message, dialog.ok_label], ['Restore this alert?', 'Held', 'Restore']);
      await restored('Held');
      assert.equal(new URL(page.url()).pathname, '/archive', 'the long press also opened the alert');

      // The backend refuses: the row goes at once, and the load that follows the failure brings it back and
      // leaves the error on screen.
      await page.route('**/rest/v1/events?**', (route) =>
        route.request().method() === 'PATCH'
          ? route.fulfill({
              status: 403,
              contentType: 'application/json',
              body: JSON.stringify({ code: '42501', message: 'permission denied for table events' }),
            })
          : route.fallback(),
      );
      const reads = eventReads(page);
      const refused = await hoverRestore(page, 'Refused');
      const error = onScreen(page, "Couldn't restore: permission denied for table events");
      await error.waitFor();
      await refused.waitFor();
      assert.equal(await error.isVisible(), true);
      assert.ok(reads.length >= 2, `${reads.length} reads after the failure`);
      assert.ok(archivedAt(alerts.Refused.id));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('alert screens: answers held back', () => {
  const FAILED = { status: 500, contentType: 'application/json', body: '{"message":"internal server error"}' };
  const TROUBLE = 'Quorvex is having trouble right now. Try again in a minute.';
  const noteOf = (id) =>
    world.standins.store.db.prepare('SELECT session_note FROM events WHERE id = ?').get(id).session_note;
  const note = (page) => page.getByLabel('Note on this session');
  const oneAlert = (r) => r.method() === 'GET' && r.url().includes('id=eq.');
  // Opens the alert from the list and waits for its own read.
  const openRow = async (page, title) => {
    const read = page.waitForEvent('requestfinished', oneAlert);
    await row(page, title).click();
    await read;
  };
  // Types a note whose save is held back to fail, and leaves the alert while it is under way.
  const leaveFailingNote = async (page, words) => {
    const held = await hold(page, '**/rest/v1/rpc/set_session_note', { mode: 'fail' });
    await note(page).fill(words);
    await note(page).blur();
    await held.asked();
    await page.goBack();
    return held;
  };

  it('keeps a note saved on the alert screen when the read begun before it answers', async () => {
    const { pc, context, page, errors } = await signedIn();
    try {
      const alert = await post(pc, { session_id: 's-held', session_label: 'Held read' });
      await page.reload();
      await showAlerts(page);
      const read = await hold(page, '**/rest/v1/events?**', { match: oneAlert });
      await row(page, 'Held read').click();
      await read.asked();
      await note(page).fill('Ship the fix');
      await note(page).blur();
      await until(async () => noteOf(alert.id) === 'Ship the fix', 'the note stored');
      await page.getByText('Shown under the name of every alert from this session.').waitFor();
      await read.release();
      await page.waitForTimeout(300);
      assert.equal(await note(page).inputValue(), 'Ship the fix');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('keeps a failed note’s error through the reload a live notice brings, in the wide pane', async () => {
    const { pc, context, page } = await signedIn({ width: 1280, height: 800 });
    try {
      await post(pc, { session_id: 's-fail', session_label: 'Refused note' });
      await page.reload();
      await showAlerts(page);
      await row(page, 'Refused note').click();
      await note(page).waitFor();
      await page.route('**/rest/v1/rpc/set_session_note', (route) => route.fulfill(FAILED));
      await note(page).fill('Ship the fix');
      await note(page).blur();
      const error = onScreen(page, `Couldn't save the note. ${TROUBLE}`);
      await error.waitFor();
      // Another alert arrives: the list loads, and the pane reads its alert again.
      const reread = page.waitForEvent('requestfinished', (r) => oneAlert(r));
      await post(pc, { session_label: 'Arrived' });
      await row(page, 'Arrived').waitFor();
      await reread;
      await page.waitForTimeout(300);
      assert.equal(await error.isVisible(), true);
      assert.equal(await note(page).inputValue(), 'Ship the fix');
    } finally {
      await context.close();
    }
  });

  it('keeps a note’s words when its save fails while another alert is in front, and says so on its own only', async () => {
    const { pc, context, page, errors } = await signedIn({ width: 400, height: 800 });
    try {
      const first = await post(pc, { session_id: 's-1', session_label: 'First one' });
      await post(pc, { session_id: 's-2', session_label: 'Second one' });
      await page.reload();
      await showAlerts(page);
      await row(page, 'First one').click();
      const held = await leaveFailingNote(page, 'Ship the fix');
      await openRow(page, 'Second one');
      await held.release();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.deepEqual(
        { error: await onScreen(page, /^Couldn't save the note/).count(), field: await note(page).inputValue() },
        { error: 0, field: '' },
      );
      await page.goBack();
      await openRow(page, 'First one');
      await onScreen(page, /^Couldn't save the note/).waitFor();
      assert.deepEqual(
        { field: await note(page).inputValue(), stored: noteOf(first.id) },
        { field: 'Ship the fix', stored: null },
      );
      // Saved again from there, the words are stored and the error goes.
      await note(page).focus();
      await note(page).blur();
      await onScreen(page, /^Couldn't save the note/).waitFor({ state: 'detached' });
      await until(async () => noteOf(first.id) === 'Ship the fix', 'the note stored');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('says a note’s save failed when it fails after the alert was left and opened again', async () => {
    const { pc, context, page, errors } = await signedIn({ width: 400, height: 800 });
    try {
      const alert = await post(pc, { session_id: 's-again', session_label: 'Opened again' });
      await page.reload();
      await showAlerts(page);
      await row(page, 'Opened again').click();
      const held = await leaveFailingNote(page, 'Ship the fix');
      await openRow(page, 'Opened again');
      await held.release();
      // The words stay in the field, to be saved again, and the screen says they are not stored.
      await onScreen(page, /^Couldn't save the note/).waitFor();
      assert.deepEqual(
        { field: await note(page).inputValue(), stored: noteOf(alert.id) },
        { field: 'Ship the fix', stored: null },
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('shows a note saved in the wide pane on its row in the list at once', async () => {
    const { pc, context, page } = await signedIn({ width: 1280, height: 800 });
    try {
      await post(pc, { session_id: 's-other', session_label: 'Other session' });
      await post(pc, { session_id: 's-row', type: 'needs_input', session_label: 'Noted here' });
      await page.reload();
      await showAlerts(page);
      await note(page).fill('Ship the fix');
      await note(page).blur();
      await page.getByText('Shown under the name of every alert from this session.').waitFor();
      // The relay does not echo the page's own write, and the tick waits while the live socket is up.
      const noted = page.getByRole('button', { name: /: Noted here\. Note: Ship the fix\. / });
      for (let i = 0; i < 30 && (await noted.count()) === 0; i++) await page.waitForTimeout(100);
      assert.equal(await noted.count(), 1);
      assert.equal(await page.getByRole('button', { name: /Note: / }).count(), 1);
    } finally {
      await context.close();
    }
  });

  it('keeps a failed archive’s error when a load begun before it answers', async () => {
    const { pc, context, page } = await signedIn();
    try {
      await post(pc, { session_label: 'Stays' });
      await post(pc, { session_label: 'Refused' });
      await page.reload();
      await showAlerts(page);
      await row(page, 'Refused').waitFor();
      await quiet(page);
      // A load begun now (a notice of another alert), and the one after the failure, are both held.
      const loads = await hold(page, '**/rest/v1/events?**', {
        match: (r) => r.method() === 'GET' && r.url().includes('type=in.'),
        count: 2,
      });
      await post(pc, { session_label: 'Arrived' });
      await loads.asked(0);
      await page.route('**/rest/v1/events?**', (route) =>
        route.request().method() === 'PATCH' ? route.fulfill(FAILED) : route.fallback(),
      );
      const card = row(page, 'Refused');
      const box = await card.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await card.locator('xpath=../*[@role="button"][@aria-label="Archive"]').click();
      const error = onScreen(page, `Couldn't archive. ${TROUBLE}`);
      await error.waitFor();
      await loads.asked(1);
      await loads.release(0);
      await loads.release(1);
      await row(page, 'Refused').waitFor();
      await page.waitForTimeout(300);
      assert.equal(await error.isVisible(), true);
    } finally {
      await context.close();
    }
  });

  it('keeps a restored alert off the archive when the load begun before the restore answers', async () => {
    const { email, pc, context, page, errors } = await signedIn();
    try {
      const back = await post(pc, { session_label: 'Brought back' });
      const other = await post(pc, { session_label: 'Still archived' });
      const res = await fetch(`${world.standins.backendUrl}/__test/archive`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email, event_ids: [back.id, other.id] }),
      });
      assert.equal(res.status, 200);
      await page.goto(`${world.site.url}/archive`);
      await row(page, 'Brought back').waitFor();
      // Back from an alert, the archive loads again; its archived list is held.
      const load = await hold(page, '**/rest/v1/events?**', {
        match: (r) => r.method() === 'GET' && r.url().includes('archived_at=not.is.null'),
      });
      await row(page, 'Still archived').click();
      await page.getByRole('button', { name: 'Restore', exact: true }).waitFor();
      await page.goBack();
      await load.asked();
      const card = row(page, 'Brought back');
      const box = await card.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await card.locator('xpath=../*[@role="button"][@aria-label="Restore"]').click();
      await card.waitFor({ state: 'detached' });
      const archivedAt = () =>
        world.standins.store.db.prepare('SELECT archived_at FROM events WHERE id = ?').get(back.id).archived_at;
      await until(async () => archivedAt() === null, 'restored');
      await load.release();
      await page.waitForTimeout(300);
      assert.equal(await row(page, 'Brought back').count(), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
