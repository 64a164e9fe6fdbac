// A backend request that never answers, in Chromium against the stand-ins with the page's clock faked: it
// fails after its bound with the screen's usual error, and the newest save queued behind it goes out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { openRoute, startHarness } from './harness.mjs';
import { hold, watch } from './hold.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const OFFLINE = 'No internet connection. Check Wi-Fi or mobile data, then try again.';
/** A text on the screen in front, not the words the page's live region holds. */
const shown = (page, text) => page.locator('#root').getByText(text, { exact: true }).filter({ visible: true });

/** Lets the page's clock run past the bound of the stalled request, in steps, so that what follows it runs too. */
async function pastTheBound(page) {
  for (let i = 0; i < 4; i++) {
    await page.clock.runFor(10_000);
    await page.waitForTimeout(50);
  }
}

async function withPage(options, body) {
  const p = await h.signedInPage({ ...options, clock: true });
  try {
    await body(p);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.context.close();
  }
}

describe('a request that never answers', () => {
  it('fails a priority save after its bound: the move made behind it is stored, and one alone says so', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(
      email,
      Array.from({ length: 4 }, (_, i) => ({ project: 'web', title: `Item ${i}` })),
    );
    await withPage({ email }, async ({ page }) => {
      const handle = page.getByLabel('Item 0, priority 1 of 4');
      await handle.waitFor();
      const stalled = await hold(page, /\/rpc\/set_checklist_item_order$/, { mode: 'forever' });
      const saves = watch(page, /\/rpc\/set_checklist_item_order$/);
      await handle.focus();
      await page.keyboard.press('Alt+ArrowDown');
      await stalled.asked();
      await page.keyboard.press('Alt+ArrowDown');
      await page.getByLabel('Item 0, priority 3 of 4').waitFor();
      await pastTheBound(page);
      await saves.quiet();
      // The newer save carried the stalled move on and stored it: nothing failed that the screen shows.
      assert.deepEqual(h.orders(user.id).items, [ids[1], ids[2], ids[0], ids[3]]);
      await page.getByLabel('Item 0, priority 3 of 4').waitFor();
      assert.equal(await page.locator('#root').getByText("Couldn't save the priority", { exact: false }).count(), 0);

      // A stalled save with nothing behind it fails with the screen's usual error, and the order stored shows.
      const alone = await hold(page, /\/rpc\/set_checklist_item_order$/, { mode: 'forever' });
      await page.getByLabel('Item 0, priority 3 of 4').focus();
      await page.keyboard.press('Alt+ArrowDown');
      await alone.asked();
      await pastTheBound(page);
      await shown(page, `Couldn't save the priority. ${OFFLINE}`).waitFor();
      await page.getByLabel('Item 0, priority 3 of 4').waitFor();
      assert.deepEqual(h.orders(user.id).items, [ids[1], ids[2], ids[0], ids[3]]);
    });
  });

  it('fails a switch’s save after its bound, and the change made behind it is stored', async () => {
    await withPage({}, async ({ page, email }) => {
      const other = await h.otherDevice(email);
      await openRoute(page, '/settings');
      const label = 'Alerts when a session finishes';
      await page.waitForFunction((l) => document.querySelector(`[aria-label="${l}"]`)?.disabled === false, label);
      const stalled = await hold(page, '**/rest/v1/rules**', {
        match: (r) => r.method() === 'PATCH',
        mode: 'forever',
      });
      const saves = watch(page, /\/rest\/v1\/rules/, { match: (r) => r.method() === 'PATCH' });
      const toggle = page.getByRole('switch', { name: label });
      await toggle.click();
      await stalled.asked();
      await toggle.click();
      await page.getByRole('switch', { name: label, checked: true }).waitFor();
      await pastTheBound(page);
      await shown(page, `Couldn't turn finished alerts off. ${OFFLINE}`).waitFor();
      await saves.quiet();
      const { data } = await other.from('rules').select('event_types').single();
      assert.deepEqual(
        { shown: await toggle.isChecked(), stored: data.event_types.includes('finished') },
        {
          shown: true,
          stored: true,
        },
      );
    });
  });
});
