// The settings, setup, approve, computer and new-session screens in headless Chromium against the
// stand-ins, with a test desktop host that keeps a companion configuration.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { Companion } from '../../../tools/standins/src/companion-client.js';
import { openRoute, startHarness, typeApprovalCode } from './harness.mjs';
import { hold, watch } from './hold.mjs';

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

const settingsOpen = async (page) => {
  await openRoute(page, '/settings');
  await page.getByText('Add a phone', { exact: true }).waitFor();
};
/** A text on the screen, not the words the page's live region says (error notices are said there too). */
const onScreen = (page, text, options) => page.locator('#root').getByText(text, options);
const finishedSwitch = (page) => page.getByRole('switch', { name: 'Alerts when a session finishes' });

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

const path = (page) => new URL(page.url()).pathname;

describe('settings', () => {
  it('turns finished alerts off and on, one finished at the end, and puts the switch back on a failure', async () => {
    await withPage({}, async ({ page, email }) => {
      const other = await h.otherDevice(email);
      const stored = async () => (await other.from('rules').select('event_types').single()).data.event_types;
      await settingsOpen(page);
      await page.waitForFunction(
        () => !document.querySelector('[aria-label="Alerts when a session finishes"]')?.disabled,
      );
      assert.equal(await finishedSwitch(page).isChecked(), true);

      await finishedSwitch(page).click();
      await page.getByText('Only listed here. You still get told when one needs you or fails.').waitFor();
      for (let i = 0; i < 50 && (await stored()).includes('finished'); i++) await page.waitForTimeout(100);
      assert.deepEqual(await stored(), ['needs_input', 'failed']);

      await finishedSwitch(page).click();
      await page.getByText('Notifies you each time. You always get told when one needs you or fails.').waitFor();
      for (let i = 0; i < 50 && !(await stored()).includes('finished'); i++) await page.waitForTimeout(100);
      assert.deepEqual(await stored(), ['needs_input', 'failed', 'finished']);

      await page.route('**/rest/v1/rules**', (route) =>
        route.request().method() === 'PATCH'
          ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"internal server error"}' })
          : route.continue(),
      );
      await finishedSwitch(page).click();
      await onScreen(
        page,
        "Couldn't turn finished alerts off. Quorvex is having trouble right now. Try again in a minute.",
      ).waitFor();
      assert.equal(await finishedSwitch(page).isChecked(), true);
      assert.deepEqual(await stored(), ['needs_input', 'failed', 'finished']);
    });
  });

  it('signs out one other device, then everywhere else', async () => {
    const email = h.newEmail();
    await h.addSignIn({
      email,
      kind: 'ios',
      name: 'Ann’s iPhone',
      os: 'ios',
      phone: true,
      minutes_ago: 5,
      ip: '10.0.0.9',
    });
    await h.addSignIn({
      email,
      kind: 'web',
      user_agent: 'Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0',
      minutes_ago: 90,
    });
    await h.addSignIn({ email, kind: 'android', name: 'Pixel 8', os: 'android', phone: true, minutes_ago: 600 });
    await withPage({ email }, async ({ page }) => {
      await settingsOpen(page);
      const phone = page.getByRole('button', { name: /^Ann’s iPhone iPhone app · gets alerts · 5m ago/ });
      await phone.waitFor();
      await page.getByRole('button', { name: /^Pixel 8 Gets your alerts/ }).waitFor();

      await phone.click();
      await page.getByRole('button', { name: /^Firefox on Linux/ }).waitFor();
      await phone.waitFor({ state: 'detached' });
      const dialog = await page.evaluate(
        () => window.__hostCalls.filter((c) => c.command === 'dialog.message').at(-1).args,
      );
      assert.equal(dialog.title, 'Sign out “Ann’s iPhone”?');
      assert.match(dialog.message, /^Signed in .* from 10\.0\.0\.9\. It loses access at once/);

      await page.getByRole('button', { name: 'Sign out everywhere else' }).click();
      await page.getByRole('button', { name: /^Firefox on Linux/ }).waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Sign out everywhere else' }).waitFor({ state: 'detached' });
      assert.equal(await page.getByText(/ · this one$/).count(), 1);
      assert.equal(await page.getByText('E2E-PC', { exact: true }).count(), 1);
      // The other phone's channel was disabled with its sign-in.
      await page.getByRole('button', { name: /^Pixel 8 Gets your alerts/ }).waitFor({ state: 'detached' });
    });
  });

  it('shows a rename made on the computer screen when it comes back', async () => {
    const email = h.newEmail();
    await connect(email, 'Old Box', 'linux');
    await withPage({ email }, async ({ page }) => {
      await settingsOpen(page);
      await page.getByRole('button', { name: /^Old Box Linux · Not seen yet/ }).click();
      const field = page.getByLabel('Name in your alerts');
      await field.waitFor();
      const save = page.getByRole('button', { name: 'Save name' });
      await field.fill('  Old Box ');
      assert.equal(await save.isDisabled(), true);
      await field.fill('  New Box  ');
      await save.click();
      await page.getByRole('button', { name: /^New Box Linux · Not seen yet/ }).waitFor();
      assert.equal(new URL(page.url()).pathname, '/settings');
    });
  });
});

describe('settings: answers held back', () => {
  const enabled = (page, label) =>
    page.waitForFunction((l) => document.querySelector(`[aria-label="${l}"]`)?.disabled === false, label);
  const stored = {
    rules: async (other) =>
      (await other.from('rules').select('event_types').single()).data.event_types.includes('finished'),
    email: async (other) => (await other.rpc('my_billing')).data.email_on,
  };
  const SWITCHES = [
    {
      label: 'Alerts when a session finishes',
      url: '**/rest/v1/rules**',
      save: 'PATCH',
      load: 'GET',
      watched: /\/rest\/v1\/rules/,
      stored: stored.rules,
      from: true,
      failed: /^Couldn't turn finished alerts off/,
    },
    {
      label: 'Email alerts',
      url: '**/rest/v1/rpc/set_email_alerts',
      save: 'POST',
      loadUrl: '**/rest/v1/rpc/my_billing',
      watched: /\/rpc\/set_email_alerts$/,
      stored: stored.email,
      from: false,
      failed: /^Couldn't turn email alerts on/,
    },
  ];

  for (const c of SWITCHES) {
    it(`${c.label}: pressed twice, the first save late, ends with the value shown stored`, async () => {
      await withPage({}, async ({ page, email }) => {
        const other = await h.otherDevice(email);
        await settingsOpen(page);
        await enabled(page, c.label);
        const toggle = page.getByRole('switch', { name: c.label });
        assert.equal(await toggle.isChecked(), c.from);
        await hold(page, c.url, { match: (r) => r.method() === c.save, mode: 'late', ms: 1500 });
        const saves = watch(page, c.watched, { match: (r) => r.method() === c.save });
        await toggle.click();
        await page.getByRole('switch', { name: c.label, checked: !c.from }).waitFor();
        await toggle.click();
        await page.getByRole('switch', { name: c.label, checked: c.from }).waitFor();
        await saves.quiet();
        assert.deepEqual(
          { shown: await toggle.isChecked(), stored: await c.stored(other) },
          { shown: c.from, stored: c.from },
        );
      });
    });

    it(`${c.label}: a load begun before a change answers after it and keeps the change shown`, async () => {
      const email = h.newEmail();
      await connect(email, 'Desk Box', 'linux');
      await withPage({ email }, async ({ page }) => {
        const other = await h.otherDevice(email);
        await settingsOpen(page);
        await enabled(page, c.label);
        // Back from a computer's screen, the settings load again; that load's answer is held.
        const held = await hold(page, c.loadUrl ?? c.url, {
          match: (r) => r.method() === (c.load ?? 'POST') && !r.url().includes('set_'),
        });
        await page.getByRole('button', { name: /^Desk Box/ }).click();
        await page.getByLabel('Name in your alerts').waitFor();
        await page.goBack();
        await held.asked();
        const saves = watch(page, c.watched, { match: (r) => r.method() === c.save });
        await page.getByRole('switch', { name: c.label }).click();
        await page.getByRole('switch', { name: c.label, checked: !c.from }).waitFor();
        await saves.quiet();
        assert.equal(await c.stored(other), !c.from);
        await held.release();
        await page.waitForTimeout(300);
        assert.equal(await page.getByRole('switch', { name: c.label }).isChecked(), !c.from);
      });
    });

    it(`${c.label}: a save failing after the settings were left and opened again shows the value stored, and says so`, async () => {
      await withPage({}, async ({ page, email }) => {
        const other = await h.otherDevice(email);
        await settingsOpen(page);
        await enabled(page, c.label);
        const held = await hold(page, c.url, { match: (r) => r.method() === c.save, mode: 'fail' });
        await page.getByRole('switch', { name: c.label }).click();
        await held.asked();
        await page.goBack();
        await page.getByRole('heading', { name: 'Checklist' }).waitFor();
        await settingsOpen(page);
        await enabled(page, c.label);
        await held.release();
        await onScreen(page, c.failed).waitFor();
        assert.deepEqual(
          { shown: await page.getByRole('switch', { name: c.label }).isChecked(), stored: await c.stored(other) },
          { shown: c.from, stored: c.from },
        );
      });
    });
  }

  it('takes no second press on a device whose sign-out is under way, and says so', async () => {
    const email = h.newEmail();
    await h.addSignIn({ email, kind: 'ios', name: 'Ann’s iPhone', os: 'ios', phone: true, minutes_ago: 5 });
    await withPage({ email }, async ({ page }) => {
      await settingsOpen(page);
      const ends = watch(page, /\/rpc\/end_sign_in$/);
      const held = await hold(page, '**/rest/v1/rpc/end_sign_in');
      await page.getByRole('button', { name: /^Ann’s iPhone iPhone app/ }).click();
      await held.asked();
      const saidSo = await page.getByText('Signing out…', { exact: true }).isVisible();
      // Its title, in the sign-ins (the phone's row comes first, under "Phones").
      await page.getByText('Ann’s iPhone', { exact: true }).last().click();
      await page.waitForTimeout(300);
      await held.release();
      // Signed out, its row leaves the sign-ins.
      for (let i = 0; i < 100 && (await page.getByText('Ann’s iPhone', { exact: true }).count()) > 1; i++)
        await page.waitForTimeout(100);
      await ends.quiet();
      assert.deepEqual(
        { saidSo, ends: ends.sent.length, errors: await onScreen(page, /^Couldn't sign out/).count() },
        { saidSo: true, ends: 1, errors: 0 },
      );
    });
  });

  // Pressed from the keyboard, a row whose call is under way keeps the focus, takes no second press, and is
  // pressable again, still focused, when the call fails.
  const focusedText = (page) =>
    page.evaluate(() => (document.activeElement === document.body ? '' : (document.activeElement?.textContent ?? '')));
  const ROW_CALLS = [
    { what: 'a device’s sign-out', row: /^Ann’s iPhoneiPhone app/, call: /\/rpc\/end_sign_in$/, busy: 'Signing out…' },
    {
      what: 'signing out everywhere else',
      row: /^Sign out everywhere else/,
      call: /\/rpc\/end_other_sign_ins$/,
      busy: 'Signing out…',
    },
    { what: 'a phone’s removal', row: /^Pixel 8Gets your alerts/, call: /\/channels\?/, busy: 'Removing…' },
  ];
  for (const { what, row, call, busy } of ROW_CALLS) {
    it(`keeps the keyboard focus on its row during ${what}`, async () => {
      const email = h.newEmail();
      await h.addSignIn({ email, kind: 'ios', name: 'Ann’s iPhone', os: 'ios', phone: true, minutes_ago: 5 });
      await h.addSignIn({ email, kind: 'android', name: 'Pixel 8', os: 'android', phone: true, minutes_ago: 60 });
      await withPage({ email }, async ({ page }) => {
        await settingsOpen(page);
        await page.getByText('Sign out everywhere else', { exact: true }).waitFor();
        let letGo;
        const gate = new Promise((r) => (letGo = r));
        const calls = [];
        await page.route(
          (url) => call.test(url.href),
          async (route) => {
            if (route.request().method() === 'GET') return route.fallback();
            calls.push(route.request());
            await gate;
            await route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"bad gateway"}' });
          },
        );
        for (let i = 0; i < 60 && !row.test(await focusedText(page)); i++) await page.keyboard.press('Tab');
        assert.match(await focusedText(page), row);

        await page.keyboard.press('Enter');
        await onScreen(page, busy, { exact: true }).first().waitFor();
        assert.match(await focusedText(page), new RegExp(busy));
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-busy')), 'true');
        const asked = () =>
          page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'dialog.message').length);
        const before = await asked();
        await page.keyboard.press('Enter');
        await page.waitForTimeout(300);
        assert.deepEqual({ calls: calls.length, asked: await asked() }, { calls: 1, asked: before });

        letGo();
        await onScreen(page, /^Couldn't .*Quorvex is having trouble right now/).waitFor();
        assert.match(await focusedText(page), row);
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-busy')), null);
      });
    });
  }
  it('says no failure when a device’s sign-out reaches the backend after “Sign out everywhere else”', async () => {
    const email = h.newEmail();
    await h.addSignIn({ email, kind: 'ios', name: 'Ann’s iPhone', os: 'ios', phone: true, minutes_ago: 5 });
    await h.addSignIn({ email, kind: 'android', name: 'Pixel 8', os: 'android', phone: true, minutes_ago: 600 });
    await withPage({ email }, async ({ page }) => {
      await settingsOpen(page);
      const ends = watch(page, /\/rpc\/end_(other_)?sign_ins?$/);
      // The device's own sign-out is slow to reach the backend: the backend no longer knows it then.
      const late = await hold(page, '**/rest/v1/rpc/end_sign_in', { mode: 'late', ms: 1500 });
      await page.getByRole('button', { name: /^Ann’s iPhone iPhone app/ }).click();
      await page.getByText('Signing out…', { exact: true }).first().waitFor();
      await page.getByRole('button', { name: 'Sign out everywhere else' }).click();
      await late.asked();
      await ends.quiet();
      await until(async () => (await page.getByText('Signing out…', { exact: true }).count()) === 0, 'both ended');
      const { data } = await (await h.otherDevice(email)).rpc('my_sign_ins');
      assert.deepEqual(
        {
          left: data.filter((s) => /iPhone|Pixel/.test(s.name ?? '')).length,
          rows: await page.getByRole('button', { name: /^Ann’s iPhone iPhone app/ }).count(),
          errors: await onScreen(page, /^Couldn't sign out/).allTextContents(),
        },
        { left: 0, rows: 0, errors: [] },
      );
    });
  });

  it('keeps a failed deletion’s error through a computers load begun before it', async () => {
    await withPage({}, async ({ page }) => {
      const held = await hold(page, '**/rest/v1/machines?**', { match: (r) => r.url().includes('order=created_at') });
      await openRoute(page, '/settings');
      await held.asked();
      await page.route('**/rest/v1/rpc/delete_account', (route) =>
        route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"internal server error"}' }),
      );
      await page.getByRole('button', { name: 'Delete account' }).click();
      const error = onScreen(
        page,
        "Couldn't delete your account. Quorvex is having trouble right now. Try again in a minute.",
      );
      await error.waitFor();
      // Said once, through the page's one live region.
      const region = page.locator('#quorvex-announce');
      for (let i = 0; i < 50 && (await region.textContent()) !== (await error.textContent()); i++)
        await page.waitForTimeout(20);
      assert.equal(await region.textContent(), await error.textContent());
      assert.equal(await page.locator('#root [aria-live]').count(), 0);
      await held.release();
      await page.getByText('Add your first computer', { exact: true }).waitFor();
      assert.equal(await error.isVisible(), true);
    });
  });
});

describe('computer screen', () => {
  const machineRow = (id) => h.standins.store.db.prepare('SELECT name FROM machines WHERE id = ?').get(id);

  it('renames with the return key only when the name changed, and removes after the confirmation', async () => {
    const email = h.newEmail();
    const box = await connect(email, 'Old Box', 'linux');
    await withPage({ email }, async ({ page }) => {
      const renames = [];
      page.on('request', (r) => {
        if (r.method() === 'PATCH' && r.url().includes('/rest/v1/machines')) renames.push(JSON.parse(r.postData()));
      });
      await settingsOpen(page);
      await page.getByRole('button', { name: /^Old Box Linux · Not seen yet/ }).click();
      const field = page.getByLabel('Name in your alerts');
      await field.waitFor();
      assert.equal(await field.inputValue(), 'Old Box');
      for (const same of ['Old Box', '  Old Box  ', '   ']) {
        await field.fill(same);
        await field.press('Enter');
      }
      await page.waitForTimeout(500);
      assert.deepEqual(renames, []);
      assert.equal(new URL(page.url()).pathname, `/computer/${box.machine.id}`);
      await field.fill('  Lab Box ');
      await field.press('Enter');
      await page.waitForURL((url) => url.pathname === '/settings');
      assert.deepEqual(renames, [{ name: 'Lab Box' }]);
      await page.getByRole('button', { name: /^Lab Box Linux · Not seen yet/ }).click();
      await field.waitFor();

      // Declined, nothing goes; confirmed, the computer goes and the screen with it.
      await page.evaluate(() => (window.__decline = true));
      await page.getByRole('button', { name: 'Remove this computer' }).click();
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'dialog.message'));
      const dialog = await page.evaluate(() => window.__hostCalls.findLast((c) => c.command === 'dialog.message').args);
      assert.deepEqual(
        [dialog.title, dialog.message, dialog.ok_label],
        [
          'Remove “Lab Box”?',
          'It stops sending alerts, and its alerts are deleted. Run `quorvex login` on it to connect it again.',
          'Remove',
        ],
      );
      await page.waitForTimeout(500);
      assert.ok(machineRow(box.machine.id));
      assert.equal(new URL(page.url()).pathname, `/computer/${box.machine.id}`);
      await page.evaluate(() => (window.__decline = false));
      await page.getByRole('button', { name: 'Remove this computer' }).click();
      await page.waitForURL((url) => url.pathname === '/settings');
      assert.equal(machineRow(box.machine.id), undefined);
      await page.getByRole('button', { name: /^Lab Box Linux/ }).waitFor({ state: 'detached' });
    });
  });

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

  it('says a removal is under way, and a second press asks nothing and sends nothing', async () => {
    const email = h.newEmail();
    const box = await connect(email, 'Box A');
    await withPage({ email }, async ({ page }) => {
      await openRoute(page, `/computer/${box.machine.id}`);
      await page.getByLabel('Name in your alerts').waitFor();
      const removals = watch(page, /\/rest\/v1\/machines/, { match: (r) => r.method() === 'DELETE' });
      const held = await hold(page, '**/rest/v1/machines?**', { match: (r) => r.method() === 'DELETE' });
      const questions = () =>
        page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'dialog.message').length);
      const remove = page.getByRole('button', { name: 'Remove this computer' });
      await remove.click();
      await held.asked();
      const asked = await questions();
      const underWay = { busy: await remove.getAttribute('aria-busy'), disabled: await remove.isDisabled() };
      await remove.click({ force: true });
      await held.release();
      await page.waitForURL((url) => url.pathname === '/');
      await removals.quiet();
      assert.deepEqual(
        { underWay, questions: await questions(), removals: removals.sent.length },
        { underWay: { busy: 'true', disabled: true }, questions: asked, removals: 1 },
      );
      assert.equal(machineRow(box.machine.id), undefined);
    });
  });
});

describe('setup wizard', () => {
  it('opens for a new user from the home screen, and not over a screen they went to before its first load', async () => {
    const { context, page, errors } = await h.openPage({ width: 900, height: 900 });
    try {
      // The computers stay unread until the user has gone to the settings.
      let release;
      const held = new Promise((r) => (release = r));
      await page.route('**/rest/v1/machines?**', async (route) => {
        await held;
        await route.fallback();
      });
      const homeRead = page.waitForRequest((r) => r.url().includes('/rest/v1/machines?'));
      await h.signIn(page, h.newEmail());
      await homeRead;
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.getByText('Add a phone', { exact: true }).waitFor();
      const answered = page.waitForEvent('requestfinished', (r) => r.url().includes('/rest/v1/machines?'));
      release();
      await answered;
      await page.waitForTimeout(500);
      assert.equal(await page.getByRole('heading', { name: 'Add a computer' }).count(), 0);
      assert.equal(await page.getByRole('heading', { name: 'Settings' }).isVisible(), true);
      // Back on the home screen, the wizard opens.
      await page.goBack();
      await page.getByRole('heading', { name: 'Add a computer' }).waitFor();
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('sees a computer the companion command adds, then its first alert, and starts over for another', async () => {
    const email = h.newEmail();
    await connect(email, 'Studio Mac', 'darwin');
    await withPage({ email, setupSeen: false }, async ({ page }) => {
      await openRoute(page, '/setup');
      await page.getByRole('heading', { name: 'Add another computer' }).waitFor();
      await page.getByText(/Already connected: Studio Mac\.$/).waitFor();
      const command = await page.getByText(/^curl -fsSL .*\/install\.sh \| sh -s -- /).innerText();
      const code = command.split(' -- ')[1];
      assert.match(code, /^[a-z0-9]{12}$/);
      // Windows tab: the code goes into an environment variable.
      await page.getByRole('tab', { name: 'Windows' }).click();
      await page.getByText(`$env:QUORVEX_PAIR='${code}'; irm `, { exact: false }).waitFor();
      assert.equal(
        await page.evaluate(() =>
          localStorage.getItem(Object.keys(localStorage).find((k) => k.startsWith('quorvex.setup_seen.'))),
        ),
        '1',
      );

      const added = await Companion.pair(h.standins.backendUrl, code, {
        name: 'kitchen-box',
        platform: 'linux',
        machineKey: 'kb',
      });
      await page.getByText('Installed on kitchen-box.').waitFor({ timeout: 10000 });
      await page.getByLabel('Step 2: Get your first alert').waitFor();
      await added.alert({ tool: 'claude', type: 'finished', project: 'api', summary: 'Test alert' });
      await page.getByRole('heading', { name: 'kitchen-box is connected' }).waitFor({ timeout: 10000 });
      await page.getByLabel('Step 2, done: Get your first alert').waitFor();

      await page.getByRole('button', { name: 'Add another computer' }).click();
      await page.getByRole('heading', { name: 'Add another computer' }).waitFor();
      await page.getByText(/Already connected: Studio Mac, kitchen-box\.$/).waitFor();
      const next = (await page.getByText(/QUORVEX_PAIR='/).innerText()).match(/QUORVEX_PAIR='([^']+)'/)[1];
      assert.notEqual(next, code);
      await page.getByRole('button', { name: 'Not now' }).waitFor();
    });
  });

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

describe('approve', () => {
  it('approves a computer by the code the stand-in issued', async () => {
    await withPage({}, async ({ page }) => {
      const login = await Companion.startLogin(h.standins.backendUrl, {
        name: 'kitchen-mac',
        platform: 'darwin',
        machineKey: 'km',
      });
      await openRoute(page, '/approve');
      const field = page.getByLabel('Code', { exact: true });
      await field.fill('zzzz9999');
      await page.getByText(/^No computer is waiting with that code/).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Approve' }).isDisabled(), true);

      await field.fill(login.user_code.toLowerCase().replace('-', ' '));
      assert.equal(await field.inputValue(), login.user_code);
      await page.getByText('Mac calling itself “kitchen-mac”').waitFor();
      await page.getByText(/^Asked just now from 127\.0\.0\.1\./).waitFor();
      await page.getByLabel('Computer name (optional)').fill('  Kitchen  ');
      await page.getByRole('button', { name: 'Approve' }).click();
      await page.getByText('✅ Kitchen is connected').waitFor();
      const joined = await Companion.pollLogin(h.standins.backendUrl, login.device_code);
      assert.equal(joined.machine.name, 'Kitchen');
    });
  });

  // The page is still signed in: a token that could not be renewed is the backend's trouble, as everywhere else.
  const TOKEN_TROUBLE = [
    { what: 'no token', answer: (route, key) => route.continue({ headers: bearer(route, key) }) },
    {
      what: 'an expired token',
      answer: (route) =>
        route.fulfill({
          status: 401,
          contentType: 'application/json',
          body: '{"code":"PGRST303","message":"JWT expired"}',
        }),
    },
  ];
  const bearer = (route, token) => ({ ...route.request().headers(), authorization: `Bearer ${token}` });
  for (const { what, answer } of TOKEN_TROUBLE) {
    it(`words an approval sent with ${what} as the backend’s trouble, not a sign-out`, async () => {
      await withPage({}, async ({ page }) => {
        await typeApprovalCode(page, h.standins.backendUrl, {
          name: 'den-pc',
          platform: 'linux',
          machineKey: `den-${what}`,
        });
        await page.getByText('Linux computer calling itself “den-pc”').waitFor();
        const key = h.standins.options.settings.backend_publishable_key;
        await page.route('**/rest/v1/rpc/approve_device_code', (route) => answer(route, key));
        await page.getByRole('button', { name: 'Approve' }).click();
        await onScreen(page, "Couldn't approve. Quorvex is having trouble right now. Try again in a minute.").waitFor();
        assert.equal(await onScreen(page, /signed out/).count(), 0);
        assert.equal(await page.getByRole('button', { name: 'Approve' }).isEnabled(), true);
      });
    });
  }
});

describe('new session', () => {
  it('gets its link when the companion writes it', async () => {
    const email = h.newEmail();
    const mac = await connect(email, 'Studio Mac', 'darwin', ['/Users/sam/code/web', '/Users/sam/code/api']);
    await withPage({ email }, async ({ page }) => {
      await openRoute(page, '/new-session');
      await page.getByText('FOLDER ON STUDIO MAC', { exact: true }).waitFor();
      const start = page.getByRole('button', { name: 'Start session' });
      await page.getByLabel('Prompt').fill('   ');
      assert.equal(await start.isDisabled(), true);
      await page.getByLabel('Prompt').fill('  Add a dark mode  ');
      await start.click();
      await page.getByText('Starting on Studio Mac…').waitFor();
      const [prompt] = await mac.prompts();
      assert.deepEqual([prompt.folder, prompt.prompt], ['/Users/sam/code/web', 'Add a dark mode']);
      await mac.answerPrompt(prompt.id, { link: 'https://claude.ai/code/session_abc' });
      await page.getByText('Started on Studio Mac.').waitFor({ timeout: 10000 });
      await page.getByRole('button', { name: 'Open session' }).click();
      await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'opener.open_url'));
      assert.deepEqual(
        JSON.parse(
          await page.evaluate(() =>
            localStorage.getItem(Object.keys(localStorage).find((k) => k.startsWith('quorvex.remote_folders.'))),
          ),
        ),
        ['/Users/sam/code/web'],
      );
    });
  });

  it('says the computer hasn’t started it after 120 waited seconds of fake time', async () => {
    const email = h.newEmail();
    const mac = await connect(email, 'Studio Mac', 'darwin', ['/Users/sam/code/web']);
    await withPage({ email, clock: true }, async ({ page }) => {
      await openRoute(page, '/new-session');
      await page.getByLabel('Prompt').fill('Fix the build');
      await page.getByRole('button', { name: 'Start session' }).click();
      await page.getByText('Starting on Studio Mac…').waitFor();
      const gaveUp = page.getByText(/^Studio Mac hasn’t started it\. Is it awake/);
      let reads = 0;
      page.on('request', (r) => r.url().includes('/rest/v1/remote_prompts') && reads++);
      for (let i = 0; i < 80 && !(await gaveUp.count()); i++) {
        await page.clock.runFor(6000);
        await page.waitForTimeout(50);
      }
      await gaveUp.waitFor();
      const after = reads;
      await page.clock.runFor(30_000);
      await page.waitForTimeout(200);
      assert.equal(reads, after, 'read again after giving up');
      assert.ok(after >= 20 && after <= 60, `${after} reads`);
      assert.equal((await mac.prompts()).length, 1);
    });
  });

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

describe('new session: what is sent and remembered', () => {
  it('preselects the last computer and its latest folder that it still allows, and remembers nothing of a failed send', async () => {
    const email = h.newEmail();
    const mac = await connect(email, 'Studio Mac', 'darwin', ['/a/web', '/a/api']);
    const pc = await connect(email, 'Work PC', 'windows', ['C:\\w\\site', 'C:\\w\\tools']);
    await withPage({ email }, async ({ page }) => {
      const sent = [];
      page.on('request', (r) => {
        if (r.url().endsWith('/rpc/send_remote_prompt')) sent.push(JSON.parse(r.postData()));
      });
      const remembered = () =>
        page.evaluate(() =>
          Object.fromEntries(
            Object.keys(localStorage)
              .filter((k) => k.startsWith('quorvex.remote_'))
              .map((k) => [k, localStorage.getItem(k)]),
          ),
        );
      const open = async (query = '') => {
        await page.goto(h.url(`/new-session${query}`));
        await page.getByLabel('Prompt').waitFor();
      };
      const send = async (prompt, name) => {
        await page.getByLabel('Prompt').fill(prompt);
        await page.getByRole('button', { name: 'Start session' }).click();
        if (name) await page.getByText(`Starting on ${name}…`).waitFor();
      };
      const choose = async (current, next) => {
        await page.getByRole('button', { name: new RegExp(`^${current}`) }).click();
        await page
          .getByRole('button', { name: new RegExp(`^${next}`) })
          .last()
          .click();
      };

      // Nothing remembered: the first computer and its first folder. A refused send keeps the prompt.
      await open();
      await page.route('**/rest/v1/rpc/send_remote_prompt', (route) =>
        route.fulfill({
          status: 400,
          contentType: 'application/json',
          body: '{"code":"P0001","message":"machine_revoked"}',
        }),
      );
      await send('  Try it  ');
      await onScreen(page, "Couldn't send the prompt: machine_revoked").waitFor();
      assert.deepEqual(sent.at(-1), { p_machine_id: mac.machine.id, p_folder: '/a/web', p_prompt: 'Try it' });
      assert.equal(await page.getByLabel('Prompt').inputValue(), '  Try it  ');
      assert.deepEqual(await remembered(), {});
      await page.unroute('**/rest/v1/rpc/send_remote_prompt');

      // Another computer and folder, sent.
      await choose('Studio Mac', 'Work PC');
      await choose('site', 'tools');
      await send('Tidy the scripts', 'Work PC');
      assert.deepEqual(sent.at(-1), {
        p_machine_id: pc.machine.id,
        p_folder: 'C:\\w\\tools',
        p_prompt: 'Tidy the scripts',
      });
      assert.equal(await page.getByLabel('Prompt').inputValue(), '');
      assert.deepEqual(await remembered(), {
        'quorvex.remote_machine': pc.machine.id,
        [`quorvex.remote_folders.${pc.machine.id}`]: '["C:\\\\w\\\\tools"]',
      });

      // The next opening starts from them; a computer named by the route comes first.
      await open();
      await send('Again', 'Work PC');
      assert.deepEqual(sent.at(-1), { p_machine_id: pc.machine.id, p_folder: 'C:\\w\\tools', p_prompt: 'Again' });
      await open(`?machine=${mac.machine.id}`);
      await choose('web', 'api');
      await send('Docs', 'Studio Mac');
      assert.deepEqual(sent.at(-1), { p_machine_id: mac.machine.id, p_folder: '/a/api', p_prompt: 'Docs' });

      // The computer no longer allows the remembered folder: its first folder instead.
      await mac.setFolders(['/a/web']);
      await open();
      await send('Header', 'Studio Mac');
      assert.deepEqual(sent.at(-1), { p_machine_id: mac.machine.id, p_folder: '/a/web', p_prompt: 'Header' });
      assert.equal(
        (await remembered())[`quorvex.remote_folders.${mac.machine.id}`],
        JSON.stringify(['/a/web', '/a/api']),
      );
    });
  });
});

describe('control of this computer', () => {
  const intro = {
    windows: /^Sessions you start from your phone use the mouse and keyboard here/,
    darwin: /^Sessions you start from your phone can see the screen/,
    linux: /^Checking what sessions from your phone can do here…$/,
  };
  for (const platform of ['windows', 'darwin', 'linux']) {
    it(`shows the ${platform} layout`, async () => {
      await withPage({ platform }, async ({ page }) => {
        await settingsOpen(page);
        await page.getByText(intro[platform]).waitFor();
        const admin = page.getByRole('switch', { name: 'Run as administrator' });
        const accessibility = page.getByRole('button', {
          name: /^Accessibility \(mouse and keyboard\) Off: click to turn on/,
        });
        const screen = page.getByText('Screen Recording (seeing the screen)');
        assert.equal(await admin.count(), platform === 'windows' ? 1 : 0);
        assert.equal(await accessibility.count(), platform === 'darwin' ? 1 : 0);
        assert.equal(await screen.count(), platform === 'darwin' ? 1 : 0);
        if (platform === 'windows') {
          await admin.click();
          await page.getByText('Sessions from your phone can use admin windows').waitFor();
          const asked = await page.evaluate(() =>
            window.__hostCalls.filter((c) => c.command === 'dialog.message').map((c) => c.args.title),
          );
          assert.deepEqual(asked, ['Run as administrator?']);
        }
        if (platform === 'darwin') {
          await accessibility.click();
          await onScreen(page, 'only on macOS', { exact: true }).waitFor();
          const access = await page.evaluate(() =>
            window.__hostCalls.filter((c) => c.command === 'computer_access').map((c) => c.args.request),
          );
          assert.ok(access.includes(true));
        }
      });
    });
  }

  it('turns starting sessions on, adds and removes a folder, and shows the companion’s warning', async () => {
    await withPage({ platform: 'linux' }, async ({ page }) => {
      await settingsOpen(page);
      const start = page.getByRole('switch', { name: 'Start sessions from your phone' });
      await page.getByText('Off. Only you, at this computer, can turn it on').waitFor();
      await page.evaluate(() => {
        window.__promptsAnswer =
          'Remote prompts on.\n! quorvex watch is not running\n  Start it: quorvex watch\n  or reboot';
      });
      await start.click();
      await page.getByText('quorvex watch is not running Start it: quorvex watch', { exact: true }).waitFor();
      await page.getByText('On, in the folders below, with Remote Control').waitFor();
      await page.getByText('Sessions start only in folders you add here').waitFor();
      await page.getByRole('button', { name: /^Add a folder…/ }).click();
      const folder = page.getByRole('button', { name: 'picked /home/sam/code/picked' });
      await folder.waitFor();
      await page.evaluate(() => {
        window.__decline = true;
      });
      await folder.click();
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.__hostCalls.filter((c) => c.args?.action === 'remove').length), 0);
      await page.evaluate(() => {
        window.__decline = false;
        window.__promptsAnswer = 'Removed.';
      });
      await folder.click();
      await folder.waitFor({ state: 'detached' });
      assert.equal(await page.getByText(/quorvex watch is not running/).count(), 0);
      const removal = await page.evaluate(() => window.__hostCalls.find((c) => c.args?.action === 'remove').args);
      assert.deepEqual(removal, { action: 'remove', folder: '/home/sam/code/picked' });
    });
  });

  // A poll held back (or the section's first read), a change made and read back meanwhile, then the held
  // answer: the change stays shown.
  const HELD_POLLS = [
    { what: 'a poll', label: 'Start sessions from your phone', first: false, on: 'On, in the folders below' },
    { what: 'the first read', label: 'Run as administrator', first: true, on: 'Sessions from your phone can use' },
  ];
  for (const c of HELD_POLLS) {
    it(`${c.label}: ${c.what} answering after the change keeps it shown`, async () => {
      await withPage({ platform: 'windows' }, async ({ page }) => {
        const asked = () =>
          page.evaluate(() => window.__hostCalls.filter((call) => call.command === 'computer_access').length);
        if (c.first) await page.evaluate(() => (window.__holdAccess = true));
        await settingsOpen(page);
        if (!c.first) {
          await page.getByText(/^Sessions you start from your phone use the mouse/).waitFor();
          const before = await asked();
          await page.evaluate(() => (window.__holdAccess = true));
          await page.waitForFunction(
            (n) => window.__hostCalls.filter((x) => x.command === 'computer_access').length > n,
            before,
          );
        }
        const toggle = page.getByRole('switch', { name: c.label });
        await page.waitForFunction((l) => document.querySelector(`[aria-label="${l}"]`)?.disabled === false, c.label);
        await toggle.click();
        await page.getByText(new RegExp(`^${c.on}`)).waitFor();
        await page.evaluate(() => window.__releaseAccess());
        await page.waitForTimeout(300);
        assert.equal(await toggle.isChecked(), true);
        assert.equal(await page.getByText(new RegExp(`^${c.on}`)).count(), 1);
      });
    });
  }

  it('takes presses again once a change’s read-back that never answers has run out of time', async () => {
    await withPage({ clock: true }, async ({ page }) => {
      await settingsOpen(page);
      const start = page.getByRole('switch', { name: 'Start sessions from your phone' });
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Start sessions from your phone"]')?.disabled === false,
      );
      // The first read of the record after the change is never answered; every later one is.
      await page.evaluate(() => {
        const host = window.__HOST__;
        const invoke = host.invoke.bind(host);
        let changed = false;
        host.invoke = (command, args) => {
          if (command === 'remote_prompts') changed = true;
          else if (command === 'computer_access' && changed) {
            changed = false;
            return new Promise(() => undefined);
          }
          return invoke(command, args);
        };
      });
      await start.click();
      await page.getByText(/^On, in the folders below/).waitFor();
      // A minute of fake time at most; the polls every 4 s read the record with the change.
      for (let i = 0; i < 12 && (await start.isDisabled()); i++) await page.clock.runFor(5_000);
      await page.clock.runFor(5_000);
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Start sessions from your phone"]')?.disabled === false,
      );
      assert.deepEqual(
        {
          checked: await start.isChecked(),
          disabled: await start.isDisabled(),
          error: await onScreen(page, /did not answer/).count(),
        },
        { checked: true, disabled: false, error: 0 },
      );
    });
  });

  it('shows the host’s failure text and keeps checking', async () => {
    await withPage({ platform: 'linux' }, async ({ page }) => {
      await page.evaluate(() => {
        window.__accessFailure = "quorvex isn't installed on this computer";
      });
      await settingsOpen(page);
      await onScreen(page, "quorvex isn't installed on this computer").waitFor();
      await page.getByText('Checking…', { exact: true }).waitFor();
      const before = await page.evaluate(
        () => window.__hostCalls.filter((c) => c.command === 'computer_access').length,
      );
      await page.waitForTimeout(4500);
      const later = await page.evaluate(() => window.__hostCalls.filter((c) => c.command === 'computer_access').length);
      assert.ok(later > before, `${before} -> ${later}`);
    });
  });
});
