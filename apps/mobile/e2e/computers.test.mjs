// The computer, setup and new-session screens when the backend answers late: an answer changes only the
// screen it was asked for, and only what it answers.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { Companion } from '../../../tools/standins/src/companion-client.js';
import { openRoute, startHarness } from './harness.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

/** Runs `body` with a signed-in page and closes it; page errors fail the test. */
async function withPage(options, body) {
  const p = await h.signedInPage(options);
  try {
    await body(p);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.context.close();
  }
}

const connect = (email, name, platform = 'linux', folders) =>
  Companion.connectTo(h.standins.backendUrl, email, { name, platform, machineKey: `${name}-key` }).then(async (c) => {
    if (folders) await c.setFolders(folders);
    return c;
  });

/**
 * Holds back the answers of the requests `matches` picks from now on: each is answered by the backend at
 * once, and its answer reaches the page when `release()` is called. `sent` resolves with the first one.
 */
async function holdBack(page, url, matches = () => true) {
  let release;
  const gate = new Promise((r) => (release = r));
  let sent;
  const first = new Promise((r) => (sent = r));
  await page.route(url, async (route) => {
    if (!matches(route.request())) return route.fallback();
    const response = await route.fetch();
    sent(route.request());
    await gate;
    await route.fulfill({ response });
  });
  return { sent: first, release };
}

/** Waits up to 10 s for `check` to answer true. */
async function until(check, what) {
  for (const end = Date.now() + 10_000; !(await check()); await new Promise((r) => setTimeout(r, 100)))
    if (Date.now() > end) assert.fail(`still not so after 10 s: ${what}`);
}

const machineRow = (id) => h.standins.store.db.prepare('SELECT name FROM machines WHERE id = ?').get(id);
const path = (page) => new URL(page.url()).pathname;

describe('computer screen', () => {
  const settingsOpen = async (page) => {
    await openRoute(page, '/settings');
    await page.getByText('Add a phone', { exact: true }).waitFor();
  };

  for (const { action, method, act, stored } of [
    {
      action: 'a rename',
      method: 'PATCH',
      act: async (page) => {
        await page.getByLabel('Name in your alerts').fill('Box One');
        await page.getByRole('button', { name: 'Save name' }).click();
      },
      stored: (row) => assert.equal(row?.name, 'Box One'),
    },
    {
      action: 'a removal',
      method: 'DELETE',
      act: (page) => page.getByRole('button', { name: 'Remove this computer' }).click(),
      stored: (row) => assert.equal(row, undefined),
    },
  ]) {
    it(`leaves the screen in front alone when ${action} answers after its screen has gone`, async () => {
      const email = h.newEmail();
      const a = await connect(email, 'Box A');
      const b = await connect(email, 'Box B');
      await withPage({ email }, async ({ page }) => {
        await settingsOpen(page);
        await page.getByRole('button', { name: /^Box A Linux/ }).click();
        await page.getByLabel('Name in your alerts').waitFor();
        const held = await holdBack(page, '**/rest/v1/machines?**', (r) => r.method() === method);
        await act(page);
        await held.sent;

        await page.getByRole('link', { name: 'Settings, back' }).click();
        await page.getByRole('button', { name: /^Box B Linux/ }).click();
        const field = page.getByLabel('Name in your alerts');
        await until(async () => (await field.inputValue()) === 'Box B', 'Box B shown');
        const answered = page.waitForEvent('requestfinished', (r) => r.method() === method);
        held.release();
        await answered;
        stored(machineRow(a.machine.id));

        // Whatever the late answer does, it does after its own request finished: give it the time to.
        await page.waitForTimeout(500);
        assert.equal(path(page), `/computer/${b.machine.id}`);
        assert.equal(await field.inputValue(), 'Box B');
        assert.equal(await page.getByRole('button', { name: 'Remove this computer' }).isVisible(), true);
      });
    });
  }

  it('stays beneath the screen pushed over it when its rename answers, and shows the name there', async () => {
    const email = h.newEmail();
    const box = await connect(email, 'Box A', 'linux', ['/home/sam/web']);
    await withPage({ email }, async ({ page }) => {
      await settingsOpen(page);
      await page.getByRole('button', { name: /^Box A Linux/ }).click();
      await page.getByLabel('Name in your alerts').fill('Box One');
      const held = await holdBack(page, '**/rest/v1/machines?**', (r) => r.method() === 'PATCH');
      await page.getByRole('button', { name: 'Save name' }).click();
      await held.sent;
      await page.getByRole('button', { name: 'Start a session on it' }).click();
      await page.getByLabel('Prompt').waitFor();
      const answered = page.waitForEvent('requestfinished', (r) => r.method() === 'PATCH');
      held.release();
      await answered;
      await page.waitForTimeout(500);
      assert.equal(path(page), '/new-session');
      assert.equal(machineRow(box.machine.id).name, 'Box One');

      await page.getByRole('link', { name: 'Computer, back' }).click();
      await page.getByText('Box One', { exact: true }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Save name' }).isDisabled(), true);
    });
  });

  it('shows a saved name at once when opened straight at its address, and leaves for home once removed', async () => {
    const email = h.newEmail();
    const box = await connect(email, 'Old Box');
    await withPage({ email }, async ({ page }) => {
      await page.goto(h.url(`/computer/${box.machine.id}`));
      const field = page.getByLabel('Name in your alerts');
      await field.waitFor();
      await field.fill('  New Box ');
      const save = page.getByRole('button', { name: 'Save name' });
      await save.click();
      await page.getByText('New Box', { exact: true }).waitFor();
      assert.equal(machineRow(box.machine.id).name, 'New Box');
      assert.equal(await page.getByText('Old Box', { exact: true }).count(), 0);
      assert.equal(await save.isDisabled(), true);
      assert.equal(path(page), `/computer/${box.machine.id}`);

      // With nothing to go back to, a removed computer is not left on screen.
      await page.getByRole('button', { name: 'Remove this computer' }).click();
      await page.waitForURL((url) => url.pathname === '/');
      await page.getByRole('heading', { name: 'Checklist' }).waitFor();
      assert.equal(machineRow(box.machine.id), undefined);
    });
  });
});

describe('setup wizard', () => {
  const isPoll = (r) => {
    const url = new URL(r.url());
    return r.method() === 'GET' && url.pathname === '/rest/v1/machines' && url.searchParams.get('select') === 'id,name';
  };
  /** Holds back the answer of the next poll only. */
  const holdNextPoll = (page) => {
    let taken = false;
    return holdBack(page, '**/rest/v1/machines?**', (r) => isPoll(r) && !taken && (taken = true));
  };
  const pollAnswered = (page) => page.waitForEvent('requestfinished', isPoll);
  const nextPoll = async (page) => {
    const answered = pollAnswered(page);
    await page.clock.runFor(4000);
    await answered;
  };
  const lead = (page) => page.getByText(/^Do these steps on the computer you want to add\./).innerText();

  it('counts as known the computers of the first poll sent, though a later one answers first', async () => {
    const email = h.newEmail();
    await connect(email, 'Studio Mac', 'darwin');
    await withPage({ email, clock: true }, async ({ page }) => {
      const first = await holdNextPoll(page);
      await openRoute(page, '/setup');
      await first.sent;
      await connect(email, 'kitchen-box');
      await nextPoll(page);
      const answered = pollAnswered(page);
      first.release();
      await answered;
      await page.getByRole('heading', { name: 'Add another computer' }).waitFor();
      assert.match(await lead(page), /Already connected: Studio Mac\.$/);

      await nextPoll(page);
      await page.getByText('Installed on kitchen-box.').waitFor();
      assert.match(await lead(page), /Already connected: Studio Mac\.$/);
    });
  });

  it('drops a poll that answers after a later one', async () => {
    const email = h.newEmail();
    await connect(email, 'Studio Mac', 'darwin');
    await withPage({ email, clock: true }, async ({ page }) => {
      const opened = pollAnswered(page);
      await openRoute(page, '/setup');
      await opened;
      await page.getByRole('heading', { name: 'Add another computer' }).waitFor();

      const older = await holdNextPoll(page);
      await page.clock.runFor(4000);
      await older.sent;
      await connect(email, 'kitchen-box');
      await nextPoll(page);
      await page.getByText('Installed on kitchen-box.').waitFor();
      const answered = pollAnswered(page);
      older.release();
      await answered;
      await page.waitForTimeout(500);
      assert.equal(await page.getByText('Installed on kitchen-box.').count(), 1);
      assert.equal(await page.getByLabel('Step 1, done: Install Quorvex on the new computer').count(), 1);
    });
  });
});

describe('new session', () => {
  for (const { what, typed, left } of [
    { what: 'empties the field it sent', typed: null, left: '' },
    { what: 'keeps a prompt typed while the send was under way', typed: 'Then the tests', left: 'Then the tests' },
  ]) {
    it(what, async () => {
      const email = h.newEmail();
      const mac = await connect(email, 'Studio Mac', 'darwin', ['/Users/sam/code/web']);
      await withPage({ email }, async ({ page }) => {
        await openRoute(page, '/new-session');
        const field = page.getByLabel('Prompt');
        await field.fill('  Add a dark mode ');
        const held = await holdBack(page, '**/rest/v1/rpc/send_remote_prompt');
        await page.getByRole('button', { name: 'Start session' }).click();
        await held.sent;
        if (typed !== null) await field.fill(typed);
        held.release();
        await page.getByText('Starting on Studio Mac…').waitFor();
        assert.equal(await field.inputValue(), left);
        assert.deepEqual(
          (await mac.prompts()).map((p) => p.prompt),
          ['Add a dark mode'],
        );
      });
    });
  }
});
