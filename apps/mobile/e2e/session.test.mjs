// A sign-in's life in one window, in Chromium against the stand-ins: what one user leaves behind never
// reaches the next, a sign-out always signs out, the code step signs in the address it shows, the sealed
// session survives a keyring that refuses or never answers, and a sign-out nobody asked for says why.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { STORAGE_KEY, openRoute, startHarness } from './harness.mjs';
import { hold } from './hold.mjs';
import { captureModules } from './page-scripts.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const SESSION_KEY = 'sb-127-auth-token';
const emailField = (page) => page.getByLabel('Email', { exact: true });
const home = (page) => page.getByRole('heading', { name: 'Checklist' });
const shown = (page, text) => page.locator('#root').getByText(text, { exact: true }).filter({ visible: true });
const storedSession = (page) => page.evaluate((key) => localStorage.getItem(key), SESSION_KEY);
const thisComputerRows = (page) => page.getByText(/^Windows app · /);
/** The sign-ins of this computer the backend holds for the user, not ended. */
const activeDesktopSignIns = (email) =>
  h.standins.store.db
    .prepare(
      "SELECT COUNT(*) AS n FROM auth_sessions s JOIN users u ON u.id = s.user_id WHERE u.email = ? AND s.kind = 'desktop' AND s.ended_at IS NULL",
    )
    .get(email).n;
const hostCalls = (page, command) =>
  page.evaluate((c) => window.__hostCalls.filter((call) => call.command === c).map((call) => call.args), command);

/** Signs out from the settings screen, as a user does, up to the sign-in screen. */
async function signOut(page) {
  await openRoute(page, '/settings');
  await page.getByRole('button', { name: 'Sign out', exact: true }).click();
  await emailField(page).waitFor();
}

/** Signs `email` in on a page showing the sign-in screen; the user has a computer, so home stays. */
async function signInAgain(page, email) {
  await h.connect(email, `PC of ${email}`);
  await h.signIn(page, email);
}

/**
 * Holds every call whose URL matches `pattern` before it reaches the stand-ins, until `release()`. `asked`
 * settles at the first call held.
 */
async function holdCalls(page, pattern) {
  let letGo;
  const gate = new Promise((r) => (letGo = r));
  let noteAsked;
  const asked = new Promise((r) => (noteAsked = r));
  const handler = async (route) => {
    noteAsked();
    await gate;
    await route.continue().catch(() => undefined);
  };
  await page.route(pattern, handler);
  return {
    asked,
    async release() {
      letGo();
      await page.unroute(pattern, handler);
    },
  };
}

/** Notes every keydown, so a test can tell whether the page acted on a key (it prevents its default then). */
const watchKeys = (page) =>
  page.evaluate(() => {
    window.__keys = [];
    window.addEventListener('keydown', (e) => window.__keys.push(e));
  });
const lastKeyTaken = (page) => page.evaluate(() => window.__keys.at(-1).defaultPrevented);

async function withPage(run, { email, viewport } = {}) {
  const opened = email ? await h.openSignedIn(email, { viewport }) : await h.openPage(viewport);
  try {
    await run(opened.page, opened);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

async function tabTo(page, label) {
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    if ((await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))) === label) return;
  }
  assert.fail(`Tab never reached “${label}”`);
}

/** Ann, with projects alpha and beta, and Bob, with web and api in that order: their e-mails and checklists. */
function twoUsers() {
  const ann = h.newEmail();
  const bob = h.newEmail();
  const a = h.makeChecklist(ann, [
    { project: 'alpha', title: 'Secret of A' },
    { project: 'beta', title: 'Other of A' },
  ]);
  const b = h.makeChecklist(
    bob,
    [
      { project: 'web', title: 'Header of B' },
      { project: 'api', title: 'Limits of B' },
    ],
    () => ({ project_order: ['web', 'api'] }),
  );
  return { ann, bob, a, b };
}

/** Moves project alpha one place down from the keyboard, as Ann. */
async function moveAlpha(page) {
  await page.getByLabel('Secret of A', { exact: true }).waitFor();
  await tabTo(page, 'alpha, project 1 of 2');
  await page.keyboard.press('Alt+ArrowDown');
  await shown(page, 'Moved alpha to place 2').waitFor();
}

describe('the next user in the same window', () => {
  it('sees nothing of the first user’s checklist, undo bar or tray count, and Ctrl+Z changes nothing of theirs', async () => {
    const { ann, bob, b } = twoUsers();
    const pc = await h.connect(ann, 'Ann PC');
    await pc.alert({ tool: 'claude', type: 'needs_input', session_label: 'of A' });
    await withPage(
      async (page) => {
        await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'set_open_count'));
        await moveAlpha(page);
        await signOut(page);
        assert.deepEqual((await hostCalls(page, 'set_open_count')).at(-1), { count: 0 });

        // While Bob's list is on its way, nothing of Ann's shows.
        const list = await holdCalls(page, /\/rpc\/my_checklist$/);
        await signInAgain(page, bob);
        await list.asked;
        assert.equal(await shown(page, 'Secret of A').count(), 0);
        assert.equal(await shown(page, 'Moved alpha to place 2').count(), 0);
        await list.release();
        await page.getByLabel('Header of B', { exact: true }).waitFor();
        assert.equal(await shown(page, 'Secret of A').count(), 0);

        await watchKeys(page);
        await page.locator('#root').click({ position: { x: 5, y: 5 } });
        await page.keyboard.press('Control+z');
        assert.equal(await lastKeyTaken(page), false, 'Ctrl+Z acted on an entry of the first user');
        assert.deepEqual(h.orders(b.user.id).projects, ['web', 'api']);
      },
      { email: ann },
    );
  });

  it('is never written to by the first user’s undone or pending removals, and those keep their items', async () => {
    const ann = h.newEmail();
    const bob = h.newEmail();
    const a = h.makeChecklist(
      ann,
      [
        { project: 'web', title: 'Done of A' },
        { project: 'web', title: 'Open of A' },
      ],
      (ids) => ({ done: [ids[0]] }),
    );
    const b = h.makeChecklist(bob, [
      { project: 'web', title: 'Header of B' },
      { project: 'api', title: 'Limits of B' },
    ]);
    await withPage(
      async (page) => {
        // A removal left waiting, then a clear that is undone and waits to be redone.
        await page.getByText('Remove the done item', { exact: true }).click();
        await shown(page, 'Removed “Done of A”').waitFor();
        await page.getByText('Clear checklist', { exact: true }).click();
        await shown(page, 'Cleared the checklist').waitFor();
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await shown(page, 'Undone: Cleared the checklist').waitFor();
        await signOut(page);

        await signInAgain(page, bob);
        await page.getByLabel('Header of B', { exact: true }).waitFor();
        await watchKeys(page);
        await page.locator('#root').click({ position: { x: 5, y: 5 } });
        await page.keyboard.press('Control+y');
        assert.equal(await lastKeyTaken(page), false, 'Ctrl+Y acted on an entry of the first user');
        // Past the time a removal waits: nothing of either account went.
        await page.waitForTimeout(11_000);
        assert.equal(b.ids.filter((id) => h.item(id)).length, 2, 'items of the second user were deleted');
        assert.equal(a.ids.filter((id) => h.item(id)).length, 2, 'a removal pending at the sign-out went on');
        assert.equal(await page.getByLabel('Header of B', { exact: true }).count(), 1);
      },
      { email: ann },
    );
  });

  it('gets nothing from an undo of the first user still under way at the sign-out', async () => {
    const { ann, bob, a, b } = twoUsers();
    await withPage(
      async (page) => {
        await moveAlpha(page);
        const save = await holdCalls(page, /\/rpc\/set_checklist_project_order$/);
        await page.keyboard.press('Control+z');
        await save.asked;
        await signOut(page);
        await signInAgain(page, bob);
        await page.getByLabel('Header of B', { exact: true }).waitFor();
        const answered = page.waitForEvent('requestfinished', (r) =>
          r.url().endsWith('/rpc/set_checklist_project_order'),
        );
        await save.release();
        await answered;

        await watchKeys(page);
        await page.locator('#root').click({ position: { x: 5, y: 5 } });
        for (const key of ['Control+z', 'Control+y']) {
          await page.keyboard.press(key);
          assert.equal(await lastKeyTaken(page), false, `${key} acted on an entry of the first user`);
        }
        assert.equal(await shown(page, 'Undone: Moved alpha to place 2').count(), 0);
        assert.deepEqual(h.orders(b.user.id).projects, ['web', 'api']);
        // Held until after the sign-out, the undo reached a backend that had ended its sign-in.
        assert.deepEqual(h.orders(a.user.id).projects, ['beta', 'alpha']);
      },
      { email: ann },
    );
  });

  it('is not shown the failure of a save the first user made, answered after the sign-out', async () => {
    const { ann, bob } = twoUsers();
    await withPage(
      async (page) => {
        await openRoute(page, '/settings');
        const toggle = page.getByRole('switch', { name: 'Email alerts', disabled: false });
        await toggle.waitFor();
        const save = await holdCalls(page, /\/rpc\/set_email_alerts$/);
        await toggle.click();
        await save.asked;
        await signOut(page);
        await signInAgain(page, bob);
        await openRoute(page, '/settings');
        await toggle.waitFor();
        const answered = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/set_email_alerts'));
        await save.release();
        await answered;
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.deepEqual(
          {
            error: await page
              .locator('#root')
              .getByText(/^Couldn't turn email alerts/)
              .count(),
            on: await toggle.isChecked(),
          },
          { error: 0, on: false },
        );
      },
      { email: ann },
    );
  });

  it('is not signed out by a late “session ended” answer to a request of the first user', async () => {
    const ann = h.newEmail();
    const bob = h.newEmail();
    await withPage(
      async (page) => {
        const signIns = await holdCalls(page, /\/rpc\/my_sign_ins$/);
        await openRoute(page, '/settings');
        await signIns.asked;
        await page.getByRole('button', { name: 'Sign out', exact: true }).click();
        await emailField(page).waitFor();
        await signInAgain(page, bob);

        const logouts = [];
        page.on('request', (r) => r.url().includes('/auth/v1/logout') && logouts.push(r.url()));
        const answered = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/my_sign_ins'));
        await signIns.release();
        const late = await answered;
        assert.equal((await late.response()).status(), 403);
        // A request of Bob's own, answered after Ann's: by then the page has acted on Ann's answer.
        const own = await page.evaluate(async () => {
          const { error } = await window.__modules.backend.supabase.from('machines').select('id');
          return error?.message ?? null;
        });
        assert.equal(own, null);
        assert.deepEqual(logouts, []);
        assert.equal(await emailField(page).count(), 0);
        await home(page).waitFor();
        assert.notEqual(await storedSession(page), null);
      },
      { email: ann },
    );
  });
});

describe('signing out', () => {
  for (const c of [
    { what: 'the backend answers 500', fail: (route) => route.fulfill({ status: 500, body: '{"msg":"boom"}' }) },
    { what: 'the backend cannot be reached', fail: (route) => route.abort('connectionrefused') },
  ]) {
    it(`ends this window’s session when ${c.what}, and says the backend was not told`, async () => {
      const email = h.newEmail();
      await withPage(
        async (page) => {
          await page.route('**/auth/v1/logout**', c.fail);
          await openRoute(page, '/settings');
          await page.getByRole('button', { name: 'Sign out', exact: true }).click();
          await emailField(page).waitFor({ timeout: 10_000 });
          await page.getByText(/^Signed out here, but Quorvex couldn’t be reached/).waitFor();
          assert.equal(await storedSession(page), null);
          await page.reload();
          await emailField(page).waitFor();
          assert.equal(await home(page).count(), 0);
          // Said once: the next start has nothing to say.
          assert.equal(await page.getByText(/^Signed out here/).count(), 0);
        },
        { email },
      );
    });
  }

  const UNAVAILABLE = { status: 503, contentType: 'application/json', body: '{"msg":"Service Unavailable"}' };
  for (const c of [
    {
      what: 'the sign-out call is never answered',
      arrange: (page) => page.route('**/auth/v1/logout**', () => undefined),
    },
    {
      what: 'the token has run out and cannot be renewed (an outage)',
      async arrange(page) {
        await page.route('**/auth/v1/**', (route) => route.fulfill(UNAVAILABLE));
        await page.clock.fastForward('02:00:00');
      },
    },
  ]) {
    it(`ends this window’s session at once when ${c.what}`, async () => {
      const email = h.newEmail();
      await h.connect(email);
      const { context, page, errors } = await h.signedInPage({ email, clock: true });
      try {
        await openRoute(page, '/settings');
        const button = page.getByRole('button', { name: 'Sign out', exact: true });
        await button.waitFor();
        await c.arrange(page);
        await button.click();
        // A few seconds of the page's time, well inside the bound every request has.
        for (let i = 0; i < 8 && (await emailField(page).count()) === 0; i++) {
          await page.clock.runFor(1000);
          await page.waitForTimeout(50);
        }
        assert.equal(await emailField(page).count(), 1, 'still signed in');
        assert.equal(await storedSession(page), null, 'the sealed session is still stored');
        await page.reload();
        await emailField(page).waitFor();
        assert.equal(await home(page).count(), 0);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('ends a sign-in the backend was not told of when its user signs in here again, also after another user', async () => {
    const ann = h.newEmail();
    const bob = h.newEmail();
    await withPage(
      async (page) => {
        await page.route('**/auth/v1/logout**', (route) => route.abort('connectionrefused'));
        await signOut(page);
        await page.getByText(/^Signed out here, but Quorvex couldn’t be reached/).waitFor();
        await page.unroute('**/auth/v1/logout**');

        await signInAgain(page, bob);
        await signOut(page);
        await signInAgain(page, ann);
        await openRoute(page, '/settings');
        await page.getByText(/ · this one$/).waitFor();
        // The sign-in left open is ended once this one is recorded.
        for (let i = 0; i < 50 && activeDesktopSignIns(ann) > 1; i++) await page.waitForTimeout(100);
        assert.equal(activeDesktopSignIns(ann), 1);
        await openRoute(page, '/');
        await openRoute(page, '/settings');
        await page.getByText(/ · this one$/).waitFor();
        assert.equal(await thisComputerRows(page).count(), 1);
      },
      { email: ann },
    );
  });
});

describe('the code step', () => {
  it('cannot go back to another address while the code is being checked, and signs in the address shown', async () => {
    const ann = h.newEmail();
    await h.connect(ann);
    await withPage(async (page) => {
      await emailField(page).fill(ann);
      await page.getByText('Email me a code', { exact: true }).click();
      const code = page.getByLabel('Code', { exact: true });
      await code.waitFor();
      await code.fill(await h.otpFor(ann));
      const verify = await holdCalls(page, /\/auth\/v1\/verify/);
      await page.getByText('Sign in', { exact: true }).click();
      await verify.asked;
      const back = page.getByRole('button', { name: 'Use a different email' });
      assert.equal(await back.getAttribute('aria-disabled'), 'true');
      await back.click({ force: true });
      assert.equal(await page.getByText(ann, { exact: true }).count(), 1, 'the address shown changed');
      await verify.release();
      await home(page).waitFor();
      const signedIn = await page.evaluate(
        async () => (await window.__modules.backend.supabase.auth.getSession()).data.session.user.email,
      );
      assert.equal(signedIn, ann);
    });
  });

  it('keeps the address as it was pressed while the code is sent', async () => {
    const ann = h.newEmail();
    await h.connect(ann);
    await withPage(async (page) => {
      await emailField(page).fill(ann);
      const send = await holdCalls(page, /\/auth\/v1\/otp/);
      await page.getByText('Email me a code', { exact: true }).click();
      await send.asked;
      await emailField(page).focus();
      await page.keyboard.press('End');
      await page.keyboard.type('x');
      assert.equal(await emailField(page).inputValue(), ann);
      await send.release();
      await page.getByText(ann, { exact: true }).waitFor();
      await page.getByLabel('Code', { exact: true }).fill(await h.otpFor(ann));
      await page.getByText('Sign in', { exact: true }).click();
      await home(page).waitFor();
    });
  });
});

/**
 * A page whose host answers `storage_key` as `localStorage.__key_mode` says at each load: "ok", "refuse-once"
 * (refused at the first ask, given after), "refuse", "hang" (never answered), "late:<ms>" (given after that
 * long) or "other" (another key).
 */
async function keyPage() {
  const context = await h.browser.newContext({ viewport: { width: 900, height: 900 } });
  await context.addInitScript(
    ({ key, other }) => {
      const calls = [];
      window.__hostCalls = calls;
      let asked = 0;
      const computer = { name: 'E2E-PC', os: 'windows', app_version: '0.2.39', machine_key: 'c0'.repeat(32) };
      window.__HOST__ = {
        invoke(command, args) {
          calls.push({ command, args });
          if (command === 'storage_key') {
            const mode = localStorage.getItem('__key_mode') ?? 'ok';
            asked++;
            if (mode === 'hang') return new Promise(() => {});
            if (mode.startsWith('late:')) {
              return new Promise((r) =>
                setTimeout(
                  () => {
                    window.__keyGiven = true;
                    r(key);
                  },
                  Number(mode.slice(5)),
                ),
              );
            }
            if (mode === 'refuse' || (mode === 'refuse-once' && asked === 1))
              return Promise.reject('the keyring is locked');
            return Promise.resolve(mode === 'other' ? other : key);
          }
          if (command === 'this_computer') return Promise.resolve(computer);
          if (command === 'dialog.message') return Promise.resolve(args.ok_label);
          if (command === 'set_open_count') return Promise.resolve(null);
          return Promise.reject(`Command ${command} not found`);
        },
      };
    },
    { key: STORAGE_KEY, other: Buffer.alloc(32, 0x33).toString('base64') },
  );
  await context.addInitScript(captureModules);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(h.url('/'));
  return { context, page, errors };
}

const setKeyMode = (page, mode) => page.evaluate((m) => localStorage.setItem('__key_mode', m), mode);

describe('the sealed session', () => {
  async function withKeyPage(run) {
    const opened = await keyPage();
    try {
      await run(opened.page);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.context.close();
    }
  }

  /** A new user signs in with the key given, then the page loads again with the key answered as `mode` says. */
  const reloadedWithKey = (mode, run) =>
    withKeyPage(async (page) => {
      const email = h.newEmail();
      await signInAgain(page, email);
      const sealed = await storedSession(page);
      assert.match(sealed ?? '', /^v1:/);
      await setKeyMode(page, mode);
      await page.reload();
      await run(page, { email, sealed });
    });

  it('is read when the key, refused once, is given at the next ask', async () => {
    await reloadedWithKey('refuse-once', async (page) => {
      await home(page).waitFor();
      assert.equal(await emailField(page).count(), 0);
    });
  });

  it('stays stored while a sign-in is kept in memory, and signs in again once the key is given', async () => {
    await reloadedWithKey('refuse', async (page, { email, sealed }) => {
      await page.getByText(/^Your sign-in can’t be kept on this computer right now/).waitFor();
      await h.signIn(page, email);
      assert.equal(await storedSession(page), sealed);

      await setKeyMode(page, 'ok');
      await page.reload();
      await home(page).waitFor();
      assert.equal(await emailField(page).count(), 0);
    });
  });

  it('lets the page go on when the key is never given, and says so', async () => {
    await reloadedWithKey('hang', async (page, { email }) => {
      await emailField(page).waitFor({ timeout: 15_000 });
      await page.getByText(/^Your sign-in can’t be kept on this computer right now/).waitFor();
      await h.signIn(page, email);
    });
  });

  it('is opened when the key comes after the page stopped waiting, and nobody began signing in', async () => {
    await reloadedWithKey('late:8000', async (page) => {
      await emailField(page).waitFor();
      await home(page).waitFor({ timeout: 20_000 });
      assert.equal(await emailField(page).count(), 0);
    });
  });

  it('is not opened by a key that comes late while someone is signing in', async () => {
    await reloadedWithKey('late:8000', async (page) => {
      const other = h.newEmail();
      await emailField(page).fill(other);
      await page.getByText('Email me a code', { exact: true }).click();
      const code = page.getByLabel('Code', { exact: true });
      await code.waitFor();
      await page.waitForFunction(() => window.__keyGiven, null, { timeout: 20_000 });
      // A read of the session queues behind the one the key's coming starts; then the screens have drawn.
      await page.evaluate(async () => {
        await window.__modules.backend.supabase.auth.getSession();
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      });
      assert.equal(await home(page).count(), 0);
      assert.equal(await page.getByText(other, { exact: true }).count(), 1);
    });
  });

  it('is left as it was by another user signed in and out in memory, and opens once the key is given', async () => {
    await reloadedWithKey('refuse', async (page, { email, sealed }) => {
      await emailField(page).waitFor();
      await signInAgain(page, h.newEmail());
      await signOut(page);
      assert.equal(await storedSession(page), sealed, 'the first user’s stored session was removed');
      await setKeyMode(page, 'ok');
      await page.reload();
      await home(page).waitFor();
      assert.equal(activeDesktopSignIns(email), 1);
    });
  });

  it('signed in again in memory by its own user, is ended with that sign-in', async () => {
    await reloadedWithKey('refuse', async (page, { email }) => {
      await emailField(page).waitFor();
      await h.signIn(page, email);
      await signOut(page);
      // Ended in the background, after the sign-in screen shows.
      for (let i = 0; i < 50 && activeDesktopSignIns(email) > 0; i++) await page.waitForTimeout(100);
      assert.equal(activeDesktopSignIns(email), 0, 'the stored sign-in is still open on the backend');
      await setKeyMode(page, 'ok');
      await page.reload();
      await emailField(page).waitFor();
      assert.equal(await page.getByText(/signed out on another device/).count(), 0);
    });
  });

  it('is replaced by a fresh sign-in when it cannot be read, and this computer shows once', async () => {
    await reloadedWithKey('other', async (page, { email }) => {
      await emailField(page).waitFor();
      await h.signIn(page, email);
      // The sign-in whose session could not be read is ended once this one is recorded.
      for (let i = 0; i < 100 && activeDesktopSignIns(email) > 1; i++) await page.waitForTimeout(100);
      assert.equal(activeDesktopSignIns(email), 1);
      await openRoute(page, '/settings');
      await page.getByText(/ · this one$/).waitFor();
      assert.equal(await thisComputerRows(page).count(), 1);
    });
  });
});

describe('a sign-out nobody asked for', () => {
  it('says why, keeps the note being typed for the same user only, and offers it again', async () => {
    const ann = h.newEmail();
    const bob = h.newEmail();
    const { ids } = h.makeChecklist(ann, [{ project: 'web', title: 'Tidy the header' }]);
    await withPage(
      async (page) => {
        await page.getByText('Tidy the header', { exact: true }).click();
        const note = page.getByLabel('Note on this item');
        await note.waitFor();
        await note.fill('Check Safari too');
        const other = await h.otherDevice(ann);
        assert.equal((await other.rpc('end_other_sign_ins')).error, null);
        // The page's next call to the backend finds the sign-in ended.
        await page.evaluate(() => void window.__modules.backend.supabase.from('machines').select('id'));
        await emailField(page).waitFor();
        await page.getByText(/^You were signed out on another device/).waitFor();

        // Another account never sees it.
        await signInAgain(page, bob);
        assert.equal(await page.getByText('Check Safari too').count(), 0);
        assert.equal(new URL(page.url()).pathname, '/');
        await signOut(page);
        assert.equal(await page.getByText(/^You were signed out on another device/).count(), 0);
        await signInAgain(page, ann);
        assert.equal(await page.getByText('Check Safari too').count(), 0);
      },
      { email: ann },
    );

    // The same user signing back in gets it back, and leaving the field saves it.
    await withPage(
      async (page) => {
        await page.getByText('Tidy the header', { exact: true }).click();
        const note = page.getByLabel('Note on this item');
        await note.fill('Check Firefox too');
        const other = await h.otherDevice(ann);
        assert.equal((await other.rpc('end_other_sign_ins')).error, null);
        await page.evaluate(() => void window.__modules.backend.supabase.from('machines').select('id'));
        await page.getByText(/^You were signed out on another device/).waitFor();
        await h.signIn(page, ann).catch(() => undefined);
        await page.getByLabel('Note on this item').waitFor();
        assert.equal(await page.getByLabel('Note on this item').inputValue(), 'Check Firefox too');
        await page.getByText('ALERTS', { exact: true }).click();
        await shown(page, 'Changed the note on “Tidy the header”').waitFor();
        assert.equal(h.item(ids[0]).note, 'Check Firefox too');
      },
      { email: ann },
    );
  });

  for (const { what, away } of [
    { what: 'within the hour its token lives', away: '00:10:00' },
    { what: 'once its token has run out', away: '02:00:00' },
  ]) {
    it(`ended while Quorvex was closed, says why at the next start, ${what}`, async () => {
      const email = h.newEmail();
      await h.connect(email);
      const { context, page } = await h.signedInPage({ email, clock: true });
      try {
        await page.close();
        const other = await h.otherDevice(email);
        assert.equal((await other.rpc('end_other_sign_ins')).error, null);
        await context.clock.fastForward(away);

        const next = await context.newPage();
        const errors = [];
        next.on('pageerror', (error) => errors.push(error.message));
        await next.goto(h.url('/'));
        await emailField(next).waitFor();
        await next.getByText(/^You were signed out on another device/).waitFor({ timeout: 10_000 });
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('is not what a deletion of the account says, when a call finds the sign-in ended before its answer', async () => {
    await withPage(
      async (page) => {
        await openRoute(page, '/settings');
        await page.getByText('Add a phone', { exact: true }).waitFor();
        const deletion = await hold(page, /\/rpc\/delete_account$/);
        await page.getByRole('button', { name: 'Delete account', exact: true }).click();
        await deletion.asked();
        // A poll of the page's, answered meanwhile.
        const status = await page.evaluate(
          async () => (await window.__modules.backend.supabase.from('machines').select('id')).status,
        );
        assert.equal(status, 403);
        await emailField(page).waitFor();
        await deletion.release();
        assert.equal(await page.getByText(/signed out on another device/).count(), 0);
      },
      { email: h.newEmail() },
    );
  });

  it('words a save that fails while the token cannot be renewed as an outage', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, [{ project: 'web', title: 'Tidy the header' }]);
    await h.connect(email);
    const { context, page, errors } = await h.signedInPage({ email, clock: true });
    try {
      await page.getByText('Tidy the header', { exact: true }).click();
      const note = page.getByLabel('Note on this item');
      await note.waitFor();
      await page.route('**/auth/v1/token**', (route) =>
        route.fulfill({ status: 503, contentType: 'application/json', body: '{"msg":"Service Unavailable"}' }),
      );
      // Longer than a token lives.
      await page.clock.fastForward('02:00:00');
      await note.fill('Check Safari too');
      await page.getByText('ALERTS', { exact: true }).click();
      // The client tries the refresh again for up to 30 s before the save goes out without a token. A poll
      // failing alike may replace the save's notice with its own.
      const said = page
        .locator('#root')
        .getByText(
          /^Couldn't (save the note|load this item)\. Quorvex is having trouble right now\. Try again in a minute\.$/,
        );
      for (let i = 0; i < 40 && !(await said.count()); i++) await page.clock.runFor(1000);
      await said.waitFor();
      assert.equal(await page.getByText(/signed out/).count(), 0);
      assert.equal(await emailField(page).count(), 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
