// Reordering the checklist with the keyboard alone, in Chromium against the stand-ins: the handles are
// reached with Tab, moved with Alt+ArrowUp/Down, and undone with Ctrl+Z; the orders are read from the
// stand-in's database and from the page after a reload.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { startHarness } from './harness.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const rowTitles = (page) =>
  page.getByRole('checkbox').evaluateAll((boxes) => boxes.map((b) => b.getAttribute('aria-label')));
const focused = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
const bar = (page, text) => page.getByText(text, { exact: true }).filter({ visible: true });
const spoken = (page) =>
  page.evaluate(() => {
    const region = document.querySelector('[aria-live="polite"][aria-atomic="true"]');
    return region && region.textContent;
  });

/** Presses Tab (or Shift+Tab) until the element labelled `label` has the focus. */
async function tabTo(page, label, key = 'Tab') {
  const seen = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press(key);
    const now = await focused(page);
    if (now === label) return;
    seen.push(now);
  }
  assert.fail(`${key} never reached “${label}”; it went through ${JSON.stringify(seen)}`);
}

/** The focused element as Chromium's accessibility tree has it: role, name, description, key shortcuts. */
async function focusedNode(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', {
      objectId: result.objectId,
      fetchRelatives: false,
    });
    const [node] = nodes;
    const prop = (name) => node.properties?.find((p) => p.name === name)?.value.value;
    return {
      role: node.role?.value,
      name: node.name?.value,
      description: node.description?.value,
      keyshortcuts: prop('keyshortcuts'),
    };
  } finally {
    await cdp.detach();
  }
}

/** Presses `key`, then waits for the undo bar's `label` and the live region's `place`, the focus staying there. */
async function move(page, key, label, place) {
  await page.keyboard.press(key);
  await bar(page, label).waitFor();
  assert.equal(await focused(page), place);
  for (let i = 0; i < 50 && (await spoken(page)) !== place; i++) await page.waitForTimeout(20);
  assert.equal(await spoken(page), place);
}

describe('keyboard reordering', () => {
  it('moves items and projects with Alt+arrows, saves what a drag saves, and Ctrl+Z puts it back', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, [
      { project: 'api', title: 'Rate limits' },
      { project: 'web', title: 'Header' },
      { project: 'web', title: 'Footer' },
      { project: 'web', title: 'Login' },
    ]);
    const [rate, header, footer, login] = ids;
    const { context, page, errors } = await h.openSignedIn(email);
    try {
      await page.getByLabel('Header, priority 1 of 3').waitFor();
      await tabTo(page, 'Header, priority 1 of 3');
      assert.deepEqual(await focusedNode(page), {
        role: 'button',
        name: 'Header, priority 1 of 3',
        description: 'Drag to change its priority',
        keyshortcuts: 'Alt+ArrowDown',
      });

      // The same entry as a drag one place down; the focus stays, so the key repeats.
      await move(page, 'Alt+ArrowDown', 'Moved “Header” to #2', 'Header, priority 2 of 3');
      assert.deepEqual(h.orders(user.id).items, [footer, header, login]);
      await move(page, 'Alt+ArrowDown', 'Moved “Header” to #3', 'Header, priority 3 of 3');
      assert.deepEqual(h.orders(user.id).items, [footer, login, header]);
      // Nothing below the last: the key does nothing.
      await page.keyboard.press('Alt+ArrowDown');
      await page.waitForTimeout(300);
      assert.deepEqual(h.orders(user.id).items, [footer, login, header]);
      assert.equal(await focused(page), 'Header, priority 3 of 3');

      await tabTo(page, 'api, project 1 of 2', 'Shift+Tab');
      assert.deepEqual(await focusedNode(page), {
        role: 'button',
        name: 'api, project 1 of 2',
        description: 'Hold and drag to change its priority',
        keyshortcuts: 'Alt+ArrowDown',
      });
      await move(page, 'Alt+ArrowDown', 'Moved api to place 2', 'api, project 2 of 2');
      assert.deepEqual(h.orders(user.id).projects, ['web', 'api']);

      await page.reload();
      await page.getByLabel('web, project 1 of 2').waitFor();
      assert.deepEqual(await rowTitles(page), ['Footer', 'Login', 'Header', 'Rate limits']);

      // After the reload: two more moves, undone with Ctrl+Z from the keyboard, newest first.
      await tabTo(page, 'Header, priority 3 of 3');
      await move(page, 'Alt+ArrowUp', 'Moved “Header” to #2', 'Header, priority 2 of 3');
      assert.deepEqual(h.orders(user.id).items, [footer, header, login]);
      await tabTo(page, 'web, project 1 of 2', 'Shift+Tab');
      await move(page, 'Alt+ArrowDown', 'Moved web to place 2', 'web, project 2 of 2');
      assert.deepEqual(h.orders(user.id).projects, ['api', 'web']);

      await page.keyboard.press('Control+z');
      await bar(page, 'Undone: Moved web to place 2').waitFor();
      assert.deepEqual(h.orders(user.id).projects, ['web', 'api']);
      await page.keyboard.press('Control+z');
      await bar(page, 'Undone: Moved “Header” to #2').waitFor();
      assert.deepEqual(h.orders(user.id).items, [footer, login, header]);

      await page.reload();
      await page.getByLabel('web, project 1 of 2').waitFor();
      assert.deepEqual(await rowTitles(page), ['Footer', 'Login', 'Header', 'Rate limits']);
      assert.deepEqual(h.orders(user.id), { projects: ['web', 'api'], items: [footer, login, header] });
      assert.ok(!h.orders(user.id).items.includes(rate));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('gives a project of one item, and a list of one project, no handle to stop at', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, [{ project: 'solo', title: 'Alone' }]);
    const { context, page } = await h.openSignedIn(email);
    try {
      await page.getByRole('checkbox', { name: 'Alone' }).waitFor();
      assert.equal(await page.getByLabel(/, (priority|project) \d+ of \d+$/).count(), 0);
      const stops = [];
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        stops.push(await focused(page));
      }
      assert.ok(stops.includes('Alone'), JSON.stringify(stops));
      assert.ok(!stops.some((s) => /, (priority|project) /.test(s ?? '')), JSON.stringify(stops));
    } finally {
      await context.close();
    }
  });
});
