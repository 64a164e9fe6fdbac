// The checklist view and the item screen in Chromium against the stand-ins, with the pointer and with the
// keyboard alone.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

import { drag, openRoute, startHarness } from './harness.mjs';
import { hold, watch } from './hold.mjs';
import { arrangeLong, longChecklist } from './long-checklist.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const rowTitles = (page) =>
  page.getByRole('checkbox').evaluateAll((boxes) => boxes.map((b) => b.getAttribute('aria-label')));
const projectHeaders = (page) =>
  page.getByLabel(/, project \d+ of \d+$/).evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));

/**
 * A text shown on the screen in front (screens beneath stay in the page, hidden); not the words read out,
 * which the page's live region outside the app's root holds.
 */
const bar = (page, text) =>
  page
    .locator('#root')
    .getByText(text, typeof text === 'string' ? { exact: true } : undefined)
    .filter({ visible: true });

/** Waits until `read()` (a value in the stand-in's store) equals `expected`, for up to 5 s; answers it. */
async function settles(page, read, expected) {
  for (let i = 0; i < 50 && !isDeepStrictEqual(read(), expected); i++) await page.waitForTimeout(100);
  return read();
}

/** Counts the page's checklist loads (calls of my_checklist). */
function countLoads(page) {
  const seen = { n: 0 };
  page.on('request', (r) => {
    if (r.url().endsWith('/rpc/my_checklist')) seen.n++;
  });
  return seen;
}

async function withPage(email, run, options) {
  const { context, page, errors } = await h.openSignedIn(email, options);
  try {
    await run(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

const focused = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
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

/**
 * The focused element as Chromium's accessibility tree has it is a handle `name` described by `hint`,
 * moving down only (the first of its list).
 */
async function expectFirstHandle(page, name, hint) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', {
      objectId: result.objectId,
      fetchRelatives: false,
    });
    const [node] = nodes;
    const keyshortcuts = node.properties?.find((p) => p.name === 'keyshortcuts')?.value.value;
    assert.deepEqual(
      { role: node.role?.value, name: node.name?.value, description: node.description?.value, keyshortcuts },
      { role: 'button', name, description: hint, keyshortcuts: 'Alt+ArrowDown' },
    );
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

// The lists both reorder tests move in, a drag and the keys alike: api first, then web with three items.
const TWO_PROJECTS = [
  { project: 'api', title: 'Rate limits' },
  { project: 'web', title: 'Header' },
  { project: 'web', title: 'Footer' },
  { project: 'web', title: 'Login' },
];

describe('checklist view', () => {
  it('checks an item off and records it for undo', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Ship the header' }]);
    await withPage(email, async (page) => {
      const box = page.getByRole('checkbox', { name: 'Ship the header' });
      await box.click();
      await bar(page, 'Marked “Ship the header” done').waitFor();
      await page.getByRole('checkbox', { name: 'Ship the header', checked: true }).waitFor();
      assert.ok(h.item(ids[0]).checked_at);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await bar(page, 'Undone: Marked “Ship the header” done').waitFor();
      assert.equal(h.item(ids[0]).checked_at, null);
    });
  });

  it('Undo pressed with Enter on the bar keeps the keyboard focus off the page body', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, [{ project: 'web', title: 'Open' }]);
    await withPage(email, async (page) => {
      await page.getByRole('checkbox', { name: 'Open' }).focus();
      await page.keyboard.press('Space');
      await bar(page, 'Marked “Open” done').waitFor();
      await tabTo(page, 'Undo');
      await page.keyboard.press('Enter');
      await bar(page, 'Undone: Marked “Open” done').waitFor();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await page.evaluate(() => document.activeElement === document.body), false);
    });
  });

  it('keeps a check shown when a load begun before it answers after one begun after it', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Ship the header' }]);
    await withPage(email, async (page) => {
      const box = page.getByRole('checkbox', { name: 'Ship the header' });
      await box.waitFor();
      // Each alert from another computer reaches the page through the relay, and the checklist loads.
      const pc = await h.connect(email, 'Other PC');
      const alert = (label) => pc.alert({ tool: 'claude', type: 'finished', session_label: label });
      // The first load's answer, read before the check, is held back until the second load has answered.
      let release;
      const held = new Promise((r) => (release = r));
      const answers = [];
      await page.route(/\/rpc\/my_checklist$/, async (route) => {
        const first = answers.length === 0;
        const response = await route.fetch();
        answers.push(response);
        if (first) await held;
        await route.fulfill({ response });
      });
      const answered = () => page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/my_checklist'));
      await alert('before the check');
      for (let i = 0; i < 100 && answers.length === 0; i++) await page.waitForTimeout(50);
      assert.equal(answers.length, 1);
      await box.click();
      for (let i = 0; i < 50 && !h.item(ids[0]).checked_at; i++) await page.waitForTimeout(100);
      assert.ok(h.item(ids[0]).checked_at);
      const second = answered();
      await alert('after the check');
      await second;
      await page.getByRole('checkbox', { name: 'Ship the header', checked: true }).waitFor();
      const first = answered();
      release();
      await first;
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await box.getAttribute('aria-checked'), 'true');
    });
  });

  it('drags a project and an item with the pointer; the order is saved and survives a reload', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, TWO_PROJECTS);
    await withPage(email, async (page) => {
      await page.getByLabel('web, project 2 of 2').waitFor();
      assert.deepEqual(await projectHeaders(page), ['api, project 1 of 2', 'web, project 2 of 2']);
      // The api project's header down past the web group.
      await drag(page, page.getByLabel('api, project 1 of 2'), 260);
      await bar(page, 'Moved api to place 2').waitFor();
      assert.deepEqual(h.orders(user.id).projects, ['web', 'api']);
      // Header (first of web) down below Footer.
      await drag(page, page.getByLabel('Header, priority 1 of 3'), 70);
      await bar(page, 'Moved “Header” to #2').waitFor();
      assert.deepEqual(h.orders(user.id).items.slice(0, 3), [ids[2], ids[1], ids[3]]);

      await page.reload();
      await page.getByLabel('web, project 1 of 2').waitFor();
      assert.deepEqual(await rowTitles(page), ['Footer', 'Header', 'Login', 'Rate limits']);
      await page.getByLabel('Top 1 priority').first().waitFor();
    });
  });

  it('holds a load asked for during a drag and runs it once after', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, [
      { project: 'web', title: 'One' },
      { project: 'web', title: 'Two' },
      { project: 'api', title: 'Three' },
    ]);
    await withPage(email, async (page) => {
      const loads = countLoads(page);
      await page.getByRole('checkbox', { name: 'Three' }).click();
      await bar(page, 'Marked “Three” done').waitFor();
      await page.waitForTimeout(500);
      const before = loads.n;
      await drag(page, page.getByLabel('One, priority 1 of 2'), 10, { hold: true, steps: 2 });
      // Each undo and redo asks for a load; the drag holds them all.
      await page.keyboard.press('Control+z');
      await bar(page, 'Undone: Marked “Three” done').waitFor();
      await page.keyboard.press('Control+y');
      await bar(page, 'Marked “Three” done').waitFor();
      await page.waitForTimeout(500);
      assert.equal(loads.n, before);
      await page.mouse.up();
      await page.waitForTimeout(800);
      assert.equal(loads.n, before + 1);
    });
  });

  it('removes three done items at once and undoes it within 10 s without deleting anything', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(
      email,
      [
        { project: 'web', title: 'Done A' },
        { project: 'web', title: 'Done B' },
        { project: 'api', title: 'Done C' },
        { project: 'api', title: 'Still open' },
      ],
      (all) => ({ done: all.slice(0, 3) }),
    );
    await withPage(email, async (page) => {
      await page.getByText('Remove 3 done items', { exact: true }).click();
      await bar(page, 'Removed 3 items').waitFor();
      assert.deepEqual(await rowTitles(page), ['Still open']);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await page.getByRole('checkbox', { name: 'Done C' }).waitFor();
      await page.waitForTimeout(11_000);
      assert.equal(ids.filter((id) => h.item(id)).length, 4);
      assert.equal((await rowTitles(page)).length, 4);
    });
  });
});

describe('keyboard reordering', () => {
  it('moves items and projects with Alt+arrows, saves what a drag saves, and Ctrl+Z puts it back', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, TWO_PROJECTS);
    const [, header, footer, login] = ids;
    await withPage(email, async (page) => {
      await page.getByLabel('Header, priority 1 of 3').waitFor();
      await tabTo(page, 'Header, priority 1 of 3');
      await expectFirstHandle(page, 'Header, priority 1 of 3', 'Drag to change its priority');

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
      await expectFirstHandle(page, 'api, project 1 of 2', 'Hold and drag to change its priority');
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
    });
  });

  it('speaks a move from the keyboard once, and its undo once', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, TWO_PROJECTS);
    await withPage(email, async (page) => {
      await page.getByLabel('Header, priority 1 of 3').waitFor();
      await tabTo(page, 'Header, priority 1 of 3');
      // Every text a live region in sight takes on, in order (an emptied region says nothing).
      await page.evaluate(() => {
        const said = new Map();
        window.spokenTexts = [];
        const listen = () => {
          for (const region of document.querySelectorAll('[aria-live]:not([aria-live="off"])')) {
            const text = region.getClientRects().length > 0 ? region.textContent.trim() : '';
            if (text && said.get(region) !== text) window.spokenTexts.push(text);
            said.set(region, text);
          }
        };
        listen();
        window.spokenTexts.length = 0;
        new MutationObserver(listen).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      const spokenTexts = async () => {
        await page.waitForTimeout(400);
        return page.evaluate(() => window.spokenTexts);
      };

      await move(page, 'Alt+ArrowDown', 'Moved “Header” to #2', 'Header, priority 2 of 3');
      await move(page, 'Alt+ArrowDown', 'Moved “Header” to #3', 'Header, priority 3 of 3');
      assert.deepEqual(await spokenTexts(), ['Header, priority 2 of 3', 'Header, priority 3 of 3']);
      await page.keyboard.press('Control+z');
      await bar(page, 'Undone: Moved “Header” to #3').waitFor();
      assert.deepEqual((await spokenTexts()).slice(2), ['Undone: Moved “Header” to #3']);
    });
  });

  it('gives a project of one item, and a list of one project, no handle to stop at', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, [{ project: 'solo', title: 'Alone' }]);
    await withPage(email, async (page) => {
      await page.getByRole('checkbox', { name: 'Alone' }).waitFor();
      assert.equal(await page.getByLabel(/, (priority|project) \d+ of \d+$/).count(), 0);
      const stops = [];
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        stops.push(await focused(page));
      }
      assert.ok(stops.includes('Alone'), JSON.stringify(stops));
      assert.ok(!stops.some((s) => /, (priority|project) /.test(s ?? '')), JSON.stringify(stops));
    });
  });
});

describe('a failure said again', () => {
  // The same action failing the same way twice: a screen-reader user hears both, or never learns the
  // second one was undone on screen.
  const CASES = [
    {
      what: 'two keyboard moves of an item',
      rpc: 'set_checklist_item_order',
      failure: "Couldn't save the priority",
      open: (page) => page.getByLabel('Item 0, priority 1 of 3').waitFor(),
      async act(page) {
        await page.getByLabel('Item 0, priority 1 of 3').focus();
        await page.keyboard.press('Alt+ArrowDown');
      },
      undone: (page) => page.getByLabel('Item 0, priority 1 of 3').waitFor(),
    },
    {
      what: 'two presses of a tag on the item’s screen',
      rpc: 'set_checklist_item_tag',
      failure: "Couldn't change the tag",
      async open(page) {
        await page.getByText('Item 0', { exact: true }).click();
        await page.getByRole('button', { name: 'Waiting to verify' }).waitFor();
      },
      async act(page) {
        await page.getByRole('button', { name: 'Waiting to verify' }).focus();
        await page.keyboard.press('Enter');
      },
      undone: (page) => page.getByRole('button', { name: 'Waiting to verify', pressed: false }).waitFor(),
    },
  ];
  for (const c of CASES) {
    it(`${c.what} whose saves fail: each failure is said`, async () => {
      const email = h.newEmail();
      h.makeChecklist(
        email,
        Array.from({ length: 3 }, (_, i) => ({ project: 'web', title: `Item ${i}` })),
        (all) => ({ item_order: all }),
      );
      await withPage(email, async (page) => {
        await c.open(page);
        // Every text the page's live region takes on (emptied in between, the same words are said again).
        await page.evaluate(() => {
          window.saidTexts = [];
          // The region is made on first use, outside the app's root.
          let last = '';
          const heard = () => {
            const text = document.getElementById('quorvex-announce')?.textContent ?? '';
            if (text && text !== last) window.saidTexts.push(text);
            last = text;
          };
          new MutationObserver(heard).observe(document.body, { subtree: true, childList: true, characterData: true });
        });
        const said = () => page.evaluate((f) => window.saidTexts.filter((t) => t.startsWith(f)).length, c.failure);
        await page.route(new RegExp(`/rpc/${c.rpc}$`), (route) =>
          route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"boom"}' }),
        );
        for (const time of [1, 2]) {
          await c.act(page);
          await c.undone(page);
          await page.waitForFunction(
            ([f, n]) => window.saidTexts.filter((t) => t.startsWith(f)).length >= n,
            [c.failure, time],
          );
          assert.equal(await said(), time);
        }
      });
    });
  }
});

describe('clearing the checklist', () => {
  it('empties the view at once; undone within 10 s nothing goes, else all goes, even what came after', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(
      email,
      [
        { project: 'web', title: 'Header' },
        { project: 'web', title: 'Footer' },
        { project: 'api', title: 'Limits' },
      ],
      (all) => ({ done: [all[1]], item_order: [all[0]] }),
    );
    const left = () => ids.filter((id) => h.item(id)).length;
    await withPage(email, async (page) => {
      await page.getByRole('checkbox', { name: 'Limits' }).waitFor();
      await page.getByText('Clear checklist', { exact: true }).click();
      await bar(page, 'Cleared the checklist').waitFor();
      assert.deepEqual(await rowTitles(page), []);
      const dialog = await page.evaluate(() => window.__hostCalls.findLast((c) => c.command === 'dialog.message').args);
      assert.deepEqual(
        [dialog.title, dialog.message, dialog.ok_label],
        [
          'Clear the checklist?',
          'Every item goes, done or not. Your alerts stay, and each session is sorted again the next time it alerts.',
          'Clear',
        ],
      );
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await page.getByRole('checkbox', { name: 'Limits' }).waitFor();
      assert.deepEqual((await rowTitles(page)).sort(), ['Footer', 'Header', 'Limits']);
      await page.waitForTimeout(11_000);
      assert.equal(left(), 3);
      assert.deepEqual(h.orders(user.id).items, [ids[0]]);

      await page.getByText('Clear checklist', { exact: true }).click();
      await bar(page, 'Cleared the checklist').waitFor();
      const late = h.makeChecklist(email, [{ project: 'api', title: 'Arrived after' }]).ids[0];
      // The bar goes as the commit is sent.
      await bar(page, 'Cleared the checklist').waitFor({ state: 'detached', timeout: 15_000 });
      assert.equal(await settles(page, left, 0), 0);
      assert.equal(h.item(late), undefined);
      assert.deepEqual(h.orders(user.id).items, []);
    });
  });
});

// Answers that come late: a load's answer held back past what the user did, and order saves the backend
// answers in another order than they were sent.
describe('answers held back', () => {
  const FIVE = Array.from({ length: 5 }, (_, i) => ({ project: 'web', title: `Item ${i}` }));

  /**
   * Holds back the answer of the next call of `rpc` (read from the stand-in when it was asked), until
   * `release()`; `asked` settles when that call was made. Later calls pass. With `status` it fails instead.
   */
  async function holdNext(page, rpc, { status } = {}) {
    let letGo;
    const held = new Promise((r) => (letGo = r));
    let asked;
    const seen = new Promise((r) => (asked = r));
    let first = true;
    await page.route(new RegExp(`/rpc/${rpc}$`), async (route) => {
      if (!first) return route.continue();
      first = false;
      // With `status`, the call never reaches the stand-in and fails with that status when let go.
      const response = status ? null : await route.fetch();
      asked();
      await held;
      if (response) await route.fulfill({ response });
      else await route.fulfill({ status, contentType: 'application/json', body: '{"message":"Service Unavailable"}' });
    });
    const answered = () => page.waitForEvent('requestfinished', (r) => r.url().endsWith(`/rpc/${rpc}`));
    return {
      asked: seen,
      async release() {
        const done = answered();
        letGo();
        await done;
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      },
    };
  }

  /** Clicks `text` to open an item, and waits for the item screen's first load to answer `rpc`. */
  async function openItem(page, text, rpc) {
    const loaded = page.waitForEvent('requestfinished', (r) => r.url().endsWith(`/rpc/${rpc}`));
    await page.getByText(text, { exact: true }).click();
    await loaded;
    await page.getByRole('button', { name: 'Top 1 priority' }).waitFor();
  }

  /** Makes the open page load the checklist, as an alert from another computer does through the relay. */
  async function alertElsewhere(email) {
    const pc = await h.connect(email, 'Other PC');
    await pc.alert({ tool: 'claude', type: 'finished', session_label: 'elsewhere' });
  }

  it('a priority picked after a move builds on the move, though a load begun before the move answers after it', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, FIVE);
    await withPage(email, async (page) => {
      const handle = page.getByLabel('Item 0, priority 1 of 5');
      await handle.waitFor();
      const order = await holdNext(page, 'my_checklist_item_order');
      await alertElsewhere(email);
      await order.asked;
      await handle.focus();
      await page.keyboard.press('Alt+ArrowDown');
      await bar(page, 'Moved “Item 0” to #2').waitFor();
      assert.deepEqual(h.orders(user.id).items, [ids[1], ids[0], ids[2], ids[3], ids[4]]);

      // The item screen's own load reads the moved order; the held answer comes after it.
      await openItem(page, 'Item 3', 'my_checklist_item_order');
      await order.release();
      await page.getByRole('button', { name: 'Top 1 priority' }).click();
      await bar(page, 'Made “Item 3” #1').waitFor();
      assert.deepEqual(h.orders(user.id).items, [ids[3], ids[1], ids[0], ids[2], ids[4]]);
    });
  });

  it('a rename, a note and a tag stay shown when a load begun before they were stored answers after', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, FIVE);
    await withPage(email, async (page) => {
      await openItem(page, 'Item 2', 'my_checklist');
      const list = await holdNext(page, 'my_checklist');
      await alertElsewhere(email);
      await list.asked;

      await page.getByText('Rename', { exact: true }).click();
      await page.getByLabel('Item title').fill('Renamed');
      await page.getByLabel('Item title').press('Enter');
      await bar(page, 'Renamed “Item 2”').waitFor();
      await page.getByRole('button', { name: 'Waiting to verify' }).click();
      await bar(page, 'Tagged “Renamed” Waiting to verify').waitFor();
      await page.getByLabel('Note on this item').fill('First note');
      await page.getByText('ALERTS', { exact: true }).click();
      await bar(page, 'Changed the note on “Renamed”').waitFor();
      assert.equal(h.item(ids[2]).title, 'Renamed');

      await list.release();
      await page.waitForTimeout(300);
      const visible = (text) => page.getByText(text, { exact: true }).filter({ visible: true }).count();
      const shown = {
        title: await visible('Renamed'),
        old: await visible('Item 2'),
        tag: await page.getByRole('button', { name: 'Waiting to verify' }).getAttribute('aria-pressed'),
      };
      // The note's next change, undone, goes back to the note stored before it.
      const note = page.getByLabel('Note on this item');
      await note.fill('Second note');
      await page.getByText('ALERTS', { exact: true }).click();
      // The bar of the first note may still show: the store, then the end of “Saving…”, tell when the
      // second is saved and recorded.
      for (let i = 0; i < 50 && h.item(ids[2]).note !== 'Second note'; i++) await page.waitForTimeout(100);
      await page.getByText('Saving…', { exact: true }).waitFor({ state: 'hidden' });
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await bar(page, /^Undone: Changed the note on “/).waitFor();
      assert.deepEqual({ ...shown, note: h.item(ids[2]).note }, { title: 1, old: 0, tag: 'true', note: 'First note' });
    });
  });

  it('a check stays shown when the load under way had its list before the check and its orders after', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, FIVE);
    await withPage(email, async (page) => {
      const box = page.getByRole('checkbox', { name: 'Item 1', exact: true });
      await box.waitFor();
      await page.waitForLoadState('networkidle');
      // A load whose list answers at once (read before the check) and whose project order is held back.
      const order = await holdNext(page, 'my_checklist_project_order');
      const list = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/my_checklist'));
      await alertElsewhere(email);
      await Promise.all([order.asked, list]);

      await box.focus();
      await page.keyboard.press('Space');
      for (let i = 0; i < 50 && !h.item(ids[1]).checked_at; i++) await page.waitForTimeout(100);
      assert.ok(h.item(ids[1]).checked_at);
      await page.getByRole('checkbox', { name: 'Item 1', checked: true }).waitFor();
      await order.release();
      await page.waitForTimeout(300);
      assert.equal(await box.getAttribute('aria-checked'), 'true');
    });
  });

  // The note's save fails after the item was left: when it is opened again, or while another item is in front.
  const NOTE_FAILS = [
    { when: 'after the item was opened again', away: null },
    { when: 'while another item is in front', away: 'Fix the footer' },
  ];
  for (const { when, away } of NOTE_FAILS) {
    it(`keeps a note’s words and says its save failed when it fails ${when}`, async () => {
      const email = h.newEmail();
      const { ids } = h.makeChecklist(email, [
        { project: 'web', title: 'Tidy the header' },
        { project: 'web', title: 'Fix the footer' },
      ]);
      await withPage(
        email,
        async (page) => {
          await openItem(page, 'Tidy the header', 'my_checklist_item_order');
          const held = await hold(page, '**/rest/v1/rpc/set_checklist_item_note', { mode: 'fail' });
          const note = page.getByLabel('Note on this item');
          await note.fill('Ship the fix');
          await note.blur();
          await held.asked();
          await page.goBack();
          if (away) {
            await openItem(page, away, 'my_checklist_item_order');
            await held.release();
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
            assert.deepEqual(
              { error: await bar(page, /^Couldn't save the note/).count(), field: await note.inputValue() },
              { error: 0, field: '' },
            );
            await page.goBack();
          }
          await openItem(page, 'Tidy the header', 'my_checklist_item_order');
          if (!away) await held.release();
          // The words stay in the field, to be saved again, and the screen says they are not stored.
          await bar(page, /^Couldn't save the note/).waitFor();
          assert.deepEqual(
            { field: await note.inputValue(), stored: h.item(ids[0]).note },
            { field: 'Ship the fix', stored: null },
          );
        },
        { viewport: { width: 400, height: 800 } },
      );
    });
  }

  it('a failed check’s error stays through the loads after it, until the user acts again', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, FIVE);
    await withPage(email, async (page) => {
      const box = (title) => page.getByRole('checkbox', { name: title, exact: true });
      await box('Item 1').waitFor();
      // A whole load of the view: the list and both orders answered.
      const loadEnds = () =>
        Promise.all(
          ['my_checklist', 'my_checklist_project_order', 'my_checklist_item_order'].map((rpc) =>
            page.waitForEvent('requestfinished', (r) => r.url().endsWith(`/rpc/${rpc}`)),
          ),
        );
      const check = await holdNext(page, 'set_checklist_item_checked', { status: 500 });
      await box('Item 1').click();
      await check.asked;
      const followUp = loadEnds();
      await check.release();
      const notice = bar(page, /^Couldn't mark it done/);
      await notice.waitFor();
      await followUp;
      // Then a load a live notice asks for.
      const refresh = loadEnds();
      await alertElsewhere(email);
      await refresh;
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await notice.count(), 1);

      await box('Item 2').click();
      await notice.waitFor({ state: 'detached' });
      assert.ok(h.item(ids[2]).checked_at);
    });
  });

  it('a run of Alt+ArrowDown ends with the last order stored, though the backend answers saves out of order', async () => {
    const email = h.newEmail();
    const eight = Array.from({ length: 8 }, (_, i) => ({ project: 'web', title: `Item ${i}` }));
    const { user, ids } = h.makeChecklist(email, eight);
    await withPage(email, async (page) => {
      const handle = page.getByLabel('Item 0, priority 1 of 8');
      await handle.waitFor();
      // Every other save reaches the backend 300 ms late, so that one sent after it can be stored first.
      const saves = { asked: 0, answered: 0 };
      await page.route(/\/rpc\/set_checklist_item_order$/, async (route) => {
        if (saves.asked++ % 2 === 0) await new Promise((r) => setTimeout(r, 300));
        await route.continue();
      });
      page.on('requestfinished', (r) => {
        if (r.url().endsWith('/rpc/set_checklist_item_order')) saves.answered++;
      });
      await handle.focus();
      // The key held: each repeat moves the item one place further down.
      await page.keyboard.down('Alt');
      for (let i = 0; i < 6; i++) await page.keyboard.down('ArrowDown');
      await page.keyboard.up('ArrowDown');
      await page.keyboard.up('Alt');
      await page.getByLabel('Item 0, priority 7 of 8').waitFor();
      for (let quiet = 0, i = 0; quiet < 5 && i < 100; i++) {
        quiet = saves.asked > 0 && saves.answered === saves.asked ? quiet + 1 : 0;
        await page.waitForTimeout(100);
      }
      const expected = [...ids];
      expected.splice(6, 0, ...expected.splice(0, 1));
      assert.deepEqual(h.orders(user.id).items, expected);
      // The newest entry is the last move, so Ctrl+Z takes that one back.
      await bar(page, 'Moved “Item 0” to #7').waitFor();
      await page.reload();
      await page.getByLabel('Item 0, priority 7 of 8').waitFor();
    });
  });

  // Two quick changes of one field, the first reaching the backend late: the second must not be stored before it.
  const QUICK_TWICE = [
    {
      what: 'a double press on a tag chip',
      rpc: 'set_checklist_item_tag',
      async press(page) {
        await openItem(page, 'Ship it', 'my_checklist');
        const chip = page.getByRole('button', { name: 'Waiting to verify' });
        await chip.click();
        await page.getByRole('button', { name: 'Waiting to verify', pressed: true }).waitFor();
        await chip.click();
        return () => chip.getAttribute('aria-pressed');
      },
      stored: (row) => JSON.parse(row.tags ?? '{}').verify ?? 'off',
      expected: { stored: 'off', shown: 'false', bar: 'Untagged “Ship it” Waiting to verify' },
    },
    {
      what: 'Space twice on a check box',
      rpc: 'set_checklist_item_checked',
      async press(page) {
        const box = page.getByRole('checkbox', { name: 'Ship it' });
        // The view's first loads answered: a row drawn again for them would not keep the focus.
        await page.waitForLoadState('networkidle');
        await box.focus();
        await page.keyboard.press('Space');
        // Drawn anew among the done items, the box takes the focus back before the second press.
        await page.getByRole('checkbox', { name: 'Ship it', checked: true }).waitFor();
        await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Ship it');
        await page.keyboard.press('Space');
        return () => box.getAttribute('aria-checked');
      },
      stored: (row) => (row.checked_at ? 'done' : 'open'),
      expected: { stored: 'open', shown: 'false', bar: 'Reopened “Ship it”' },
    },
  ];
  for (const c of QUICK_TWICE) {
    it(`${c.what} ends with the value shown stored, though the first save reaches the backend late`, async () => {
      const email = h.newEmail();
      const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Ship it' }]);
      await withPage(email, async (page) => {
        await page.getByRole('checkbox', { name: 'Ship it' }).waitFor();
        const saves = { asked: 0, answered: 0 };
        await page.route(new RegExp(`/rpc/${c.rpc}$`), async (route) => {
          if (saves.asked++ === 0) await new Promise((r) => setTimeout(r, 1000));
          await route.continue();
        });
        page.on('requestfinished', (r) => {
          if (r.url().endsWith(`/rpc/${c.rpc}`)) saves.answered++;
        });
        const shown = await c.press(page);
        assert.equal(saves.answered, 0, 'the second press came after the first save had answered');
        for (let quiet = 0, i = 0; quiet < 5 && i < 100; i++) {
          quiet = saves.asked > 0 && saves.answered === saves.asked ? quiet + 1 : 0;
          await page.waitForTimeout(100);
        }
        const { bar: label, ...values } = c.expected;
        assert.deepEqual({ stored: c.stored(h.item(ids[0])), shown: await shown() }, values);
        // The newest undo entry is the second press (the live region also says it, outside the page's root).
        await page.locator('#root').getByText(label, { exact: true }).filter({ visible: true }).waitFor();
      });
    });
  }

  /** The error notice of the screen in front, whose text starts with `prefix`. */
  const notice = (page, prefix) =>
    page
      .locator('#root')
      .getByText(new RegExp(`^${prefix}`))
      .filter({ visible: true });

  describe('undo while a save or a removal is under way', () => {
    it('Ctrl+Z during a move’s save takes back that move, and the backend ends with the order shown', async () => {
      const email = h.newEmail();
      const { user, ids } = h.makeChecklist(email, FIVE);
      const [i0, i1, i2, i3, i4] = ids;
      await withPage(email, async (page) => {
        const handle = page.getByLabel('Item 0, priority 1 of 5');
        await handle.waitFor();
        await handle.focus();
        await move(page, 'Alt+ArrowDown', 'Moved “Item 0” to #2', 'Item 0, priority 2 of 5');
        assert.deepEqual(h.orders(user.id).items, [i1, i0, i2, i3, i4]);

        const save = await holdNext(page, 'set_checklist_item_order');
        await page.keyboard.press('Alt+ArrowDown');
        await save.asked;
        await page.keyboard.press('Control+z');
        await save.release();
        await bar(page, 'Undone: Moved “Item 0” to #3').waitFor({ timeout: 5000 });
        const before = [i1, i0, i2, i3, i4];
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, before), before);
        await page.getByLabel('Item 0, priority 2 of 5').waitFor();

        await page.keyboard.press('Control+Shift+z');
        await bar(page, 'Moved “Item 0” to #3').waitFor();
        const after = [i1, i2, i0, i3, i4];
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, after), after);
      });
    });

    it('Ctrl+Z during a rename’s save takes back that rename, and nothing older waits to be redone', async () => {
      const email = h.newEmail();
      const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Item A' }]);
      const title = () => h.item(ids[0]).title;
      await withPage(email, async (page) => {
        await page.getByText('Item A', { exact: true }).click();
        const rename = async (text) => {
          await page.getByText('Rename', { exact: true }).click();
          await page.getByLabel('Item title').fill(text);
          await page.getByLabel('Item title').press('Enter');
        };
        await rename('One');
        await bar(page, 'Renamed “Item A”').waitFor();
        assert.equal(title(), 'One');

        const save = await holdNext(page, 'rename_checklist_item');
        await rename('Two');
        await save.asked;
        // Out of the title field, whose own undo Ctrl+Z would be.
        await page.getByText('ALERTS', { exact: true }).click();
        await page.keyboard.press('Control+z');
        await save.release();
        await bar(page, 'Undone: Renamed “One”').waitFor({ timeout: 5000 });
        assert.equal(await settles(page, title, 'One'), 'One');
        await page.getByText('One', { exact: true }).filter({ visible: true }).waitFor();

        // The redo stack holds that rename only: redo, then two undo steps, reach the first title.
        await page.keyboard.press('Control+Shift+z');
        await bar(page, 'Renamed “One”').waitFor();
        assert.equal(await settles(page, title, 'Two'), 'Two');
        await page.keyboard.press('Control+z');
        await bar(page, 'Undone: Renamed “One”').waitFor();
        await page.keyboard.press('Control+z');
        await bar(page, 'Undone: Renamed “Item A”').waitFor();
        assert.equal(await settles(page, title, 'Item A'), 'Item A');
      });
    });

    // Two undo steps, or an undo and a newer change, pressed while the first save is still held back: the
    // backend ends holding what the screen shows, whatever order the saves answer in.
    const QUICK_RUNS = [
      {
        what: 'two moves, then Ctrl+Z twice: the order before both',
        async act(page) {
          await page.keyboard.press('Alt+ArrowDown');
          await page.getByLabel('Item 0, priority 3 of 5').waitFor();
          await page.keyboard.press('Control+z');
          await page.keyboard.press('Control+z');
        },
        stored: [0, 1, 2, 3, 4],
        shown: 'Item 0, priority 1 of 5',
      },
      {
        what: 'a move, Ctrl+Z, then a move of another item: the newer move over the order before the first',
        async act(page) {
          await page.keyboard.press('Control+z');
          await page.getByLabel('Item 0, priority 1 of 5').waitFor();
          await page.getByLabel('Item 3, priority 4 of 5').focus();
          await page.keyboard.press('Alt+ArrowUp');
          await page.getByLabel('Item 3, priority 3 of 5').waitFor();
        },
        stored: [0, 1, 3, 2, 4],
        shown: 'Item 3, priority 3 of 5',
      },
    ];
    for (const c of QUICK_RUNS) {
      it(`a first move’s save held back; ${c.what} is stored and shown`, async () => {
        const email = h.newEmail();
        const { user, ids } = h.makeChecklist(email, FIVE, (all) => ({ item_order: all }));
        await withPage(email, async (page) => {
          const handle = page.getByLabel('Item 0, priority 1 of 5');
          await handle.waitFor();
          const first = await hold(page, /\/rpc\/set_checklist_item_order$/);
          const saves = watch(page, /\/rpc\/set_checklist_item_order$/);
          await handle.focus();
          await page.keyboard.press('Alt+ArrowDown');
          await first.asked();
          await c.act(page);
          await first.release();
          await saves.quiet();
          const stored = c.stored.map((i) => ids[i]);
          assert.deepEqual(await settles(page, () => h.orders(user.id).items, stored), stored);
          await page.getByLabel(c.shown).waitFor();
        });
      });
    }

    it('a tag pressed on then off, its first save held back, then Ctrl+Z twice: off, stored and shown', async () => {
      const email = h.newEmail();
      const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Ship it' }]);
      const verify = () => JSON.parse(h.item(ids[0]).tags ?? '{}').verify ?? 'off';
      await withPage(email, async (page) => {
        await page.getByText('Ship it', { exact: true }).click();
        const chip = page.getByRole('button', { name: 'Waiting to verify' });
        await chip.waitFor();
        const first = await hold(page, /\/rpc\/set_checklist_item_tag$/);
        const saves = watch(page, /\/rpc\/set_checklist_item_tag$/);
        await chip.click();
        await first.asked();
        await chip.click();
        await page.getByRole('button', { name: 'Waiting to verify', pressed: false }).waitFor();
        // Out of the chip, so that the keys go to the screen.
        await page.getByText('ALERTS', { exact: true }).click();
        await page.keyboard.press('Control+z');
        await page.keyboard.press('Control+z');
        await first.release();
        await saves.quiet();
        assert.equal(await settles(page, verify, 'off'), 'off');
        await page.getByRole('button', { name: 'Waiting to verify', pressed: false }).waitFor();
      });
    });

    it('an undo while a removal is being deleted says so, and takes back nothing else', async () => {
      const email = h.newEmail();
      const { ids } = h.makeChecklist(
        email,
        [
          { project: 'web', title: 'Open' },
          { project: 'web', title: 'Done one' },
        ],
        (all) => ({ done: [all[1]] }),
      );
      const [open, done] = ids;
      await withPage(email, async (page) => {
        await page.getByRole('checkbox', { name: 'Open' }).click();
        await bar(page, 'Marked “Open” done').waitFor();
        await page.getByRole('button', { name: 'Remove Done one' }).click();
        await bar(page, 'Removed “Done one”').waitFor();
        assert.ok(h.item(open).checked_at);

        const removal = await holdNext(page, 'remove_checked_items');
        await removal.asked;
        await bar(page, 'Removed “Done one”').waitFor({ state: 'detached', timeout: 2000 });
        // Neither the bar nor the footer offers it any more.
        assert.equal(await bar(page, 'Undo: Removed “Done one”').count(), 0);
        await page.keyboard.press('Control+z');
        await notice(page, "Couldn't undo that").waitFor({ timeout: 5000 });
        assert.ok(h.item(open).checked_at);
        assert.equal(h.item(done), undefined);
        await removal.release();
        assert.deepEqual(await rowTitles(page), ['Open']);
        assert.ok(h.item(open).checked_at);
      });
    });

    it('the list loads after a removal is deleted: a load that read the list before does not bring it back', async () => {
      const email = h.newEmail();
      h.makeChecklist(
        email,
        [
          { project: 'web', title: 'Open' },
          { project: 'web', title: 'Done one' },
        ],
        (all) => ({ done: [all[1]] }),
      );
      await withPage(email, async (page) => {
        await page.getByRole('button', { name: 'Remove Done one' }).click();
        await bar(page, 'Removed “Done one”').waitFor();
        // The page's calls, in order: a load asked for, a load answered, the removal answered.
        const calls = [];
        page.on('request', (r) => r.url().endsWith('/rpc/my_checklist') && calls.push('load'));
        page.on('requestfinished', (r) => {
          if (r.url().endsWith('/rpc/my_checklist')) calls.push('loaded');
          if (r.url().endsWith('/rpc/remove_checked_items')) calls.push('removed');
        });
        const list = await holdNext(page, 'my_checklist');
        await alertElsewhere(email);
        await list.asked;
        const loadedAfter = () => calls.slice(calls.indexOf('removed')).join(' ').includes('load loaded');
        for (let i = 0; i < 150 && !(calls.includes('removed') && loadedAfter()); i++) await page.waitForTimeout(100);
        assert.ok(loadedAfter(), calls.join(' '));
        await list.release();
        assert.deepEqual(await rowTitles(page), ['Open']);
      });
    });

    it('a pending clear hides items that arrive after it; Undo brings them back, else it deletes them too', async () => {
      const email = h.newEmail();
      h.makeChecklist(email, [
        { project: 'web', title: 'Header' },
        { project: 'api', title: 'Limits' },
      ]);
      await withPage(email, async (page) => {
        await page.getByRole('checkbox', { name: 'Limits' }).waitFor();
        /** Another computer adds an item, and the page loads. */
        const arrive = async (title) => {
          const loaded = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/my_checklist'));
          const { ids } = h.makeChecklist(email, [{ project: 'api', title }], () => ({}));
          await loaded;
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          return ids[0];
        };

        await page.getByText('Clear checklist', { exact: true }).click();
        await bar(page, 'Cleared the checklist').waitFor();
        await arrive('Arrived elsewhere');
        assert.deepEqual(await rowTitles(page), []);
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await page.getByRole('checkbox', { name: 'Arrived elsewhere' }).waitFor();
        assert.deepEqual((await rowTitles(page)).sort(), ['Arrived elsewhere', 'Header', 'Limits']);

        await page.getByText('Clear checklist', { exact: true }).click();
        await bar(page, 'Cleared the checklist').waitFor();
        const late = await arrive('Arrived later');
        assert.deepEqual(await rowTitles(page), []);
        await bar(page, 'Cleared the checklist').waitFor({ state: 'detached', timeout: 15_000 });
        assert.equal(await settles(page, () => h.item(late), undefined), undefined);
        assert.deepEqual(await rowTitles(page), []);
      });
    });
  });

  // Deleted while another screen is in front: back on the checklist, what was deleted is not shown again
  // while the list loads.
  const AWAY = [
    {
      what: 'a removed done item',
      rpc: 'remove_checked_items',
      act: (page) => page.getByRole('button', { name: 'Remove Done one' }).click(),
      deleted: ['Done one'],
      left: ['Kept', 'Open'],
    },
    {
      what: 'a cleared checklist',
      rpc: 'clear_my_checklist',
      act: (page) => page.getByText('Clear checklist', { exact: true }).click(),
      deleted: ['Open', 'Done one', 'Kept'],
      left: [],
    },
  ];
  for (const c of AWAY) {
    it(`${c.what} deleted while Settings is in front is not shown again while the checklist loads`, async () => {
      const email = h.newEmail();
      h.makeChecklist(
        email,
        [
          { project: 'web', title: 'Open' },
          { project: 'web', title: 'Done one' },
          { project: 'api', title: 'Kept' },
        ],
        (all) => ({ done: [all[1]] }),
      );
      await withPage(email, async (page) => {
        await page.getByRole('checkbox', { name: 'Done one' }).waitFor();
        await c.act(page);
        await page.getByRole('checkbox', { name: 'Done one' }).waitFor({ state: 'detached' });
        const deleted = page.waitForEvent('requestfinished', {
          predicate: (r) => r.url().endsWith(`/rpc/${c.rpc}`),
          timeout: 20_000,
        });
        await openRoute(page, '/settings');
        await page.getByText('Add a phone', { exact: true }).waitFor();
        await deleted;
        const load = await hold(page, /\/rpc\/my_checklist$/, { count: 5 });
        await page.goBack();
        await load.asked();
        // What is left shows from the page's own copy while the load is held.
        if (c.left.length > 0) await page.getByRole('checkbox', { name: c.left[0] }).waitFor();
        else await page.getByRole('heading', { name: 'Checklist' }).waitFor();
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.deepEqual((await rowTitles(page)).sort(), c.left);
        for (let i = 0; i < load.requests.length; i++) await load.release(i);
        assert.deepEqual((await rowTitles(page)).sort(), c.left);
      });
    });
  }

  describe('undoing an order', () => {
    it('Undo of “Clear item priorities” stores the order last stored, not a move whose save failed', async () => {
      const email = h.newEmail();
      const { user, ids } = h.makeChecklist(email, FIVE, (all) => ({ item_order: all }));
      await withPage(email, async (page) => {
        const handle = page.getByLabel('Item 0, priority 1 of 5');
        await handle.waitFor();
        const save = await holdNext(page, 'set_checklist_item_order', { status: 500 });
        await handle.focus();
        await page.keyboard.press('Alt+ArrowDown');
        await save.asked;
        // The load that follows the failure answers late, so the failed move is still on screen.
        const reload = await holdNext(page, 'my_checklist_item_order');
        await save.release();
        await notice(page, "Couldn't save the priority").waitFor();
        await reload.asked;
        await page.getByText('Clear item priorities', { exact: true }).click();
        await bar(page, 'Cleared item priorities').waitFor();
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, []), []);
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await bar(page, 'Undone: Cleared item priorities').waitFor();
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, ids), ids);
        await reload.release();
        await page.getByLabel('Item 0, priority 1 of 5').waitFor();
      });
    });

    it('Undo of “Clear item priorities” does not overwrite an order another computer stored since, and says so', async () => {
      const email = h.newEmail();
      const { user, ids } = h.makeChecklist(email, FIVE, (all) => ({ item_order: all }));
      await withPage(email, async (page) => {
        await page.getByLabel('Item 0, priority 1 of 5').waitFor();
        await page.getByText('Clear item priorities', { exact: true }).click();
        await bar(page, 'Cleared item priorities').waitFor();
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, []), []);
        // Another computer stores an order; the page's load of it answers late.
        const order = await holdNext(page, 'my_checklist_item_order');
        const elsewhere = [...ids].reverse();
        h.makeChecklist(email, [], () => ({ item_order: elsewhere }));
        await order.asked;
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await notice(page, "Couldn't undo that").waitFor({ timeout: 5000 });
        assert.deepEqual(h.orders(user.id).items, elsewhere);
        await order.release();
        await page.getByLabel('Item 4, priority 1 of 5').waitFor();
      });
    });

    it('an older save failing while a newer one waits: the newer stores the move, and no error is shown', async () => {
      const email = h.newEmail();
      const { user, ids } = h.makeChecklist(email, FIVE);
      const [i0, i1, i2, i3, i4] = ids;
      await withPage(email, async (page) => {
        const handle = page.getByLabel('Item 0, priority 1 of 5');
        await handle.waitFor();
        await handle.focus();
        const first = await holdNext(page, 'set_checklist_item_order', { status: 500 });
        await page.keyboard.press('Alt+ArrowDown');
        await first.asked;
        await page.keyboard.press('Alt+ArrowDown');
        await page.getByLabel('Item 0, priority 3 of 5').waitFor();
        const second = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/rpc/set_checklist_item_order'));
        await first.release();
        await second;
        const moved = [i1, i2, i0, i3, i4];
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, moved), moved);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.equal(await notice(page, "Couldn't save the priority").count(), 0);
        await page.getByLabel('Item 0, priority 3 of 5').waitFor();
        // Both moves are in the history.
        await page.keyboard.press('Control+z');
        await bar(page, 'Undone: Moved “Item 0” to #3').waitFor();
        const back = [i1, i0, i2, i3, i4];
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, back), back);
      });
    });
  });

  describe('an order saved only from a loaded one', () => {
    it('a failed order load is said; a priority picked before the order loaded waits for it', async () => {
      const email = h.newEmail();
      const { user, ids } = h.makeChecklist(
        email,
        [
          { project: 'api', title: 'Quotas' },
          { project: 'web', title: 'Header' },
          { project: 'web', title: 'Footer' },
        ],
        (all) => ({ item_order: [all[0], all[1]] }),
      );
      const [quotas, header, footer] = ids;
      await h.connect(email);
      const { context, page, errors } = await h.openPage({ width: 900, height: 900 }, 'light');
      try {
        // Every load of the order fails; then, from the item screen's on, they answer late.
        let mode = 'fail';
        let letGo;
        const held = new Promise((r) => (letGo = r));
        let asked;
        const seen = new Promise((r) => (asked = r));
        await page.route(/\/rpc\/my_checklist_item_order$/, async (route) => {
          if (mode === 'fail')
            return route.fulfill({ status: 503, contentType: 'application/json', body: '{"message":"Unavailable"}' });
          const response = await route.fetch();
          asked();
          await held;
          await route.fulfill({ response });
        });
        await h.signIn(page, email);
        await page.getByRole('checkbox', { name: 'Footer' }).waitFor();
        assert.equal(await page.getByLabel('Top 1 priority').count(), 0);
        await notice(page, "Couldn't load the priorities").waitFor({ timeout: 5000 });

        mode = 'hold';
        await page.getByText('Footer', { exact: true }).click();
        await seen;
        await page.getByRole('button', { name: 'Top 1 priority' }).click();
        letGo();
        await bar(page, 'Made “Footer” #1').waitFor();
        const expected = [footer, header, quotas];
        assert.deepEqual(await settles(page, () => h.orders(user.id).items, expected), expected);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  });
});

// A checklist longer than the window mounts only what is in view, which no user should notice.
describe('long checklist', () => {
  const LONG = { width: 900, height: 700 };
  const many = (n, project = () => 'web') =>
    Array.from({ length: n }, (_, i) => ({ project: project(i), title: `Item ${i}` }));
  const mounted = (page, title) => page.getByRole('checkbox', { name: title, exact: true }).count();
  /** How far the page's scrolled box is scrolled (the list's, the only one that scrolls). */
  const scrolled = (page) =>
    page.evaluate(() => Math.max(...[...document.querySelectorAll('div')].map((e) => e.scrollTop)));

  it('drags an item further than the window: the list scrolls at the edge, rows mount on the way, the order is saved', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, many(80));
    await withPage(
      email,
      async (page) => {
        const handle = page.getByLabel('Item 1, priority 2 of 80');
        await handle.waitFor();
        assert.equal(await mounted(page, 'Item 60'), 0);
        assert.ok((await rowTitles(page)).length < 40);

        // Down to the window's bottom edge, held there while the list scrolls under it.
        const box = await handle.boundingBox();
        await drag(page, handle, LONG.height - 4 - (box.y + box.height / 2), { hold: true });
        const pill = page.getByText(/^→ #\d+$/);
        for (let i = 0; i < 200 && (await mounted(page, 'Item 60')) === 0; i++) await page.waitForTimeout(50);
        assert.equal(await mounted(page, 'Item 60'), 1);
        // Out of the edge zone: the scrolling stops; the target is where the item lands.
        await page.mouse.move(box.x + box.width / 2, LONG.height / 2, { steps: 4 });
        await page.waitForTimeout(300);
        const rank = Number((await pill.textContent()).slice(3));
        assert.ok(rank > 40, `the drag reached only #${rank}`);
        await page.mouse.up();
        await bar(page, `Moved “Item 1” to #${rank}`).waitFor();
        const expected = ids.filter((id) => id !== ids[1]);
        expected.splice(rank - 1, 0, ids[1]);
        assert.deepEqual(h.orders(user.id).items, expected);

        await page.reload();
        await page.getByLabel('Item 0, priority 1 of 80').waitFor();
        await page.mouse.move(LONG.width / 2, LONG.height / 2);
        for (let i = 0; i < 100 && (await mounted(page, 'Item 1')) === 0; i++) await page.mouse.wheel(0, 200);
        await page.getByLabel(`Item 1, priority ${rank} of 80`).waitFor();
      },
      { viewport: LONG },
    );
  });

  it('drags a project further than the window past projects that mount on the way', async () => {
    const email = h.newEmail();
    const { user } = h.makeChecklist(
      email,
      many(120, (i) => `p${Math.floor(i / 12)}`),
    );
    await withPage(
      email,
      async (page) => {
        const handle = page.getByLabel('p0, project 1 of 10');
        await handle.waitFor();
        assert.equal(await page.getByLabel('p3, project 4 of 10').count(), 0);
        const box = await handle.boundingBox();
        await drag(page, handle, LONG.height - 4 - (box.y + box.height / 2), { hold: true });
        // Held at the edge until the list has scrolled three windows down.
        for (let i = 0; i < 200 && (await scrolled(page)) < 3 * LONG.height; i++) await page.waitForTimeout(50);
        assert.ok((await scrolled(page)) >= 3 * LONG.height);
        await page.mouse.move(box.x + box.width / 2, LONG.height / 2, { steps: 4 });
        await page.waitForTimeout(300);
        await page.mouse.up();
        const moved = await bar(page, /^Moved p0 to place \d+$/).textContent();
        const place = Number(moved.split(' ').at(-1));
        assert.ok(place >= 3, moved);
        const expected = ['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9'];
        expected.splice(place - 1, 0, 'p0');
        assert.deepEqual(h.orders(user.id).projects, expected);
      },
      { viewport: LONG },
    );
  });

  /** Sets the list's scroll offset in one step, as the scroll bar or the End key makes a jump; `at` of its end. */
  const jump = (page, at) =>
    page.evaluate(async (fraction) => {
      let s = document.querySelector('[role=checkbox]');
      while (!/auto|scroll/.test(getComputedStyle(s).overflowY)) s = s.parentElement;
      s.scrollTop = (s.scrollHeight - s.clientHeight) * fraction;
      // Two frames: the window mounts what the jump shows and measures it.
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, at);
  const pill = (page) => page.getByText(/^→ #\d+$/).textContent();

  /**
   * Presses the handle and releases it with the pointer barely moved, as a hand does: the pill shows the
   * entry's own place while held and nothing is saved.
   */
  async function pressInPlace(page, handle, { rank, saved }) {
    await drag(page, handle, 1, { steps: 2, hold: true });
    if (rank !== undefined) assert.equal(await pill(page), `→ #${rank}`);
    await page.mouse.up();
    await page.waitForTimeout(400);
    assert.equal(await bar(page, /^Moved /).count(), 0);
    assert.deepEqual(saved(), { projects: [], items: [] });
  }

  it('drops a row where the pointer is after a jump to the end, over rows never measured', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, many(60));
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('Item 0, priority 1 of 60').waitFor();
        await jump(page, 1);
        const handle = page.getByLabel('Item 55, priority 56 of 60');
        await handle.waitFor();
        await pressInPlace(page, handle, { rank: 56, saved: () => h.orders(user.id) });

        // One row down: past the middle of the next row.
        const box = await handle.boundingBox();
        await drag(page, handle, box.height * 0.75);
        await bar(page, 'Moved “Item 55” to #57').waitFor();
        const expected = [...ids];
        expected.splice(56, 0, ...expected.splice(55, 1));
        assert.deepEqual(h.orders(user.id).items, expected);
      },
      { viewport: LONG },
    );
  });

  it('keeps a project and a row in place when pressed after a jump over 20 projects', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(
      email,
      many(500, (i) => `project ${i % 20}`),
    );
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('project 0, project 1 of 20').waitFor();
        await jump(page, 1);
        // Its header, far above the end, is brought into view by a scroll of its own.
        const header = page.getByLabel('project 19, project 20 of 20');
        await header.scrollIntoViewIfNeeded();
        await pressInPlace(page, header, { saved: () => h.orders(user.id) });
        const last = page.getByLabel('Item 499, priority 25 of 25');
        await jump(page, 1);
        await pressInPlace(page, last, { rank: 25, saved: () => h.orders(user.id) });

        // The last row one place up lands at #24 of its project.
        const box = await last.boundingBox();
        await drag(page, last, -box.height * 0.75);
        await bar(page, 'Moved “Item 499” to #24').waitFor();
        const own = ids.filter((_, i) => i % 20 === 19);
        own.splice(23, 0, ...own.splice(24, 1));
        assert.deepEqual(h.orders(user.id).items, own);
      },
      { viewport: LONG },
    );
  });

  it('keeps a row in place when pressed after the window was widened', async () => {
    const email = h.newEmail();
    const { user } = h.makeChecklist(email, many(60));
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('Item 0, priority 1 of 60').waitFor();
        await page.mouse.move(350, 350);
        for (let i = 0; i < 100 && (await mounted(page, 'Item 45')) === 0; i++) {
          await page.mouse.wheel(0, 200);
          await page.waitForTimeout(16);
        }
        await page.getByLabel('Item 45, priority 46 of 60').scrollIntoViewIfNeeded();
        await page.setViewportSize({ width: 1200, height: 700 });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.waitForTimeout(300);
        await pressInPlace(page, page.getByLabel('Item 45, priority 46 of 60'), {
          rank: 46,
          saved: () => h.orders(user.id),
        });
      },
      { viewport: { width: 700, height: 700 } },
    );
  });

  it('finds an item that was never mounted', async () => {
    const email = h.newEmail();
    h.makeChecklist(
      email,
      many(500, (i) => `project ${i % 20}`),
    );
    await withPage(
      email,
      async (page) => {
        await page.getByRole('checkbox', { name: 'Item 0', exact: true }).waitFor();
        assert.equal(await mounted(page, 'Item 457'), 0);
        await page.keyboard.press('Control+f');
        await page.keyboard.type('item 457');
        await page.getByRole('checkbox', { name: 'Item 457', exact: true }).waitFor();
        assert.deepEqual(await rowTitles(page), ['Item 457']);
        await page.getByText('1 matching item. Clear the search to drag items.', { exact: true }).waitFor();
        await page.keyboard.press('Escape');
        await page.getByLabel('project 0, project 1 of 20').waitFor();
        assert.equal(await mounted(page, 'Item 457'), 0);
      },
      { viewport: LONG },
    );
  });

  it('checks an item with a click without moving the view; from the keyboard the focus follows its box', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, many(60));
    await withPage(
      email,
      async (page) => {
        await page.getByRole('checkbox', { name: 'Item 1', exact: true }).click();
        // Done, it goes to the end of the list, out of the window.
        for (let i = 0; i < 50 && !h.item(ids[1]).checked_at; i++) await page.waitForTimeout(100);
        assert.ok(h.item(ids[1]).checked_at);
        assert.equal(await mounted(page, 'Item 1'), 0);
        assert.equal(await scrolled(page), 0);
        assert.equal(await page.getByRole('checkbox', { name: 'Item 0', exact: true }).isVisible(), true);

        // The box is drawn anew among the done items, far below; the focus goes with it into view.
        await page.getByRole('checkbox', { name: 'Item 2', exact: true }).focus();
        await page.keyboard.press('Space');
        await page.getByRole('checkbox', { name: 'Item 2', checked: true }).waitFor();
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Item 2');
        const box = await page.getByRole('checkbox', { name: 'Item 2', exact: true }).boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= LONG.height, JSON.stringify(box));
      },
      { viewport: LONG },
    );
  });

  it('keeps what is in view in place while the rows around it mount and are measured', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, longChecklist(500), (ids) => arrangeLong(ids));
    await withPage(
      email,
      async (page) => {
        await page.getByRole('checkbox').first().waitFor();
        // The row at the top of the view, and where it is.
        const top = () =>
          page.evaluate(() => {
            const boxes = [...document.querySelectorAll('[role=checkbox]')];
            const shown = boxes.find((b) => b.getBoundingClientRect().top > 100);
            return { label: shown.getAttribute('aria-label'), y: shown.getBoundingClientRect().top };
          });
        const at = (label) =>
          page.evaluate(
            (l) => document.querySelector(`[role=checkbox][aria-label="${l}"]`)?.getBoundingClientRect().top,
            label,
          );
        // A jump far down, as the scroll bar makes one: nothing there was measured yet.
        await page.evaluate(() => {
          let s = document.querySelector('[role=checkbox]');
          while (!/auto|scroll/.test(getComputedStyle(s).overflowY)) s = s.parentElement;
          s.scrollTop = s.scrollHeight * 0.7;
        });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const seen = await top();
        await page.waitForTimeout(800);
        assert.equal(await at(seen.label), seen.y);
        // The wheel up into rows measured only as they come: the row moves by what the wheel turned.
        await page.mouse.move(LONG.width / 2, LONG.height / 2);
        for (let i = 0; i < 6; i++) {
          await page.mouse.wheel(0, -100);
          await page.waitForTimeout(50);
        }
        await page.waitForTimeout(800);
        assert.ok(
          Math.abs((await at(seen.label)) - (seen.y + 600)) <= 1,
          `${await at(seen.label)} against ${seen.y + 600}`,
        );
      },
      { viewport: LONG },
    );
  });

  it('leads Tab and Shift+Tab through rows not yet mounted, one after the other', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, many(80));
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('Item 0, priority 1 of 80').waitFor();
        const rowOf = () =>
          page.evaluate(() => {
            const row = document.activeElement?.closest('div:has(> [role=checkbox])');
            return row?.querySelector('[role=checkbox]')?.getAttribute('aria-label') ?? null;
          });
        // From the search field forward: every row, in order, mounting as the focus goes down.
        await page.getByLabel('Search the checklist').focus();
        const rows = [];
        for (let i = 0; i < 3 * 60; i++) {
          await page.keyboard.press('Tab');
          const row = await rowOf();
          if (row && rows.at(-1) !== row) rows.push(row);
        }
        assert.deepEqual(
          rows,
          many(60).map((item) => item.title),
        );
        assert.ok((await rowTitles(page)).length < 60);

        // The focused row stays while the wheel takes the list away from it; Shift+Tab then goes on to the
        // row before it, which is not mounted there, and Tab comes back.
        await page.getByRole('checkbox', { name: 'Item 59', exact: true }).focus();
        await page.mouse.move(LONG.width / 2, LONG.height / 2);
        for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -200);
        await page.waitForTimeout(300);
        assert.equal(await mounted(page, 'Item 58'), 0);
        await page.keyboard.press('Shift+Tab');
        assert.equal(await focused(page), 'Item 59, priority 60 of 80');
        await page.keyboard.press('Shift+Tab');
        assert.equal(await rowOf(), 'Item 58');
        for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -200);
        await page.waitForTimeout(300);
        assert.equal(await mounted(page, 'Item 59'), 0);
        await page.keyboard.press('Tab');
        assert.equal(await focused(page), 'Item 59, priority 60 of 80');

        // From the footer backwards, the end of the list not mounted: its last row.
        await page
          .getByRole('button', { name: 'Clear checklist', exact: true })
          .evaluate((b) => b.focus({ preventScroll: true }));
        assert.equal(await mounted(page, 'Item 79'), 0);
        await page.keyboard.press('Shift+Tab');
        assert.equal(await rowOf(), 'Item 79');
      },
      { viewport: LONG },
    );
  });

  it('keeps the focused row while another window has the focus and the list scrolls away', async () => {
    const email = h.newEmail();
    h.makeChecklist(email, many(80));
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('Item 0, priority 1 of 80').waitFor();
        await tabTo(page, 'Item 2, priority 3 of 80');
        // Another window takes the focus, this one staying in sight: the browser tells the focused element
        // it lost the focus, with nothing that gains it, and leaves it the document's focused element.
        // (Headless Chromium has no second window in sight, so the events are sent as it sends them.)
        await page.evaluate(() => {
          const el = document.activeElement;
          el.dispatchEvent(new FocusEvent('blur', { relatedTarget: null }));
          el.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: null }));
          window.dispatchEvent(new FocusEvent('blur'));
        });

        await page.mouse.move(LONG.width / 2, LONG.height / 2);
        for (let i = 0; i < 30; i++) {
          await page.mouse.wheel(0, 200);
          await page.waitForTimeout(16);
        }
        await page.waitForTimeout(300);
        assert.equal(await mounted(page, 'Item 3'), 0);
        assert.equal(await mounted(page, 'Item 2'), 1);

        assert.equal(await focused(page), 'Item 2, priority 3 of 80');
        await page.keyboard.press('Tab');
        assert.equal(await focused(page), 'Item 2');
      },
      { viewport: LONG },
    );
  });

  it('moves a focused item from the keyboard when its neighbours are not mounted, and shows it', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, many(80));
    await withPage(
      email,
      async (page) => {
        await page.getByLabel('Item 0, priority 1 of 80').waitFor();
        await tabTo(page, 'Item 5, priority 6 of 80');
        // The wheel takes the list far away; the focused row stays, its neighbours go.
        await page.mouse.move(LONG.width / 2, LONG.height / 2);
        for (let i = 0; i < 30; i++) {
          await page.mouse.wheel(0, 200);
          await page.waitForTimeout(16);
        }
        await page.waitForTimeout(300);
        assert.equal(await mounted(page, 'Item 6'), 0);
        assert.equal(await focused(page), 'Item 5, priority 6 of 80');

        await move(page, 'Alt+ArrowDown', 'Moved “Item 5” to #7', 'Item 5, priority 7 of 80');
        const expected = [...ids];
        expected.splice(6, 0, ...expected.splice(5, 1));
        assert.deepEqual(h.orders(user.id).items, expected);
        const box = await page.getByLabel('Item 5, priority 7 of 80').boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= LONG.height, JSON.stringify(box));
        await page.getByRole('checkbox', { name: 'Item 6', exact: true }).waitFor();
      },
      { viewport: LONG },
    );
  });
});

describe('item screen', () => {
  it('records rename, tag, priority and note, each undoable; Ctrl+Z in the note is the field’s own', async () => {
    const email = h.newEmail();
    const { user, ids } = h.makeChecklist(email, [
      { project: 'web', title: 'First' },
      { project: 'web', title: 'Old   title' },
    ]);
    const id = ids[1];
    await withPage(email, async (page) => {
      await page.getByText('Old   title', { exact: true }).click();
      await page.getByText('Rename', { exact: true }).waitFor();
      const undo = async (label) => {
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await bar(page, `Undone: ${label}`).waitFor();
      };

      // Rename: white space folded, saved once; undo brings the old title back.
      await page.getByText('Rename', { exact: true }).click();
      await page.getByLabel('Item title').fill('  New   name  ');
      await page.getByLabel('Item title').press('Enter');
      await bar(page, 'Renamed “Old   title”').waitFor();
      assert.equal(h.item(id).title, 'New name');
      await undo('Renamed “Old   title”');
      assert.equal(h.item(id).title, 'Old title');

      // Tag.
      await page.getByRole('button', { name: 'Waiting to verify' }).click();
      await bar(page, 'Tagged “Old title” Waiting to verify').waitFor();
      assert.equal(JSON.parse(h.item(id).tags).verify, 'person');
      await undo('Tagged “Old title” Waiting to verify');
      assert.equal(JSON.parse(h.item(id).tags).verify, 'off');

      // Priority: #1 ranks the whole project.
      await page.getByRole('button', { name: 'Top 1 priority' }).click();
      await bar(page, 'Made “Old title” #1').waitFor();
      assert.deepEqual(h.orders(user.id).items, [id, ids[0]]);
      await undo('Made “Old title” #1');
      assert.deepEqual(h.orders(user.id).items, []);

      // Note, saved on leaving the field.
      const note = page.getByLabel('Note on this item');
      await note.fill('Test on Safari');
      await page.getByText('ALERTS', { exact: true }).click();
      await bar(page, 'Changed the note on “Old title”').waitFor();
      assert.equal(h.item(id).note, 'Test on Safari');

      // Ctrl+Z inside the field undoes typing, not the note entry.
      await note.click();
      await note.press('End');
      await note.pressSequentially(' and Firefox');
      for (let i = 0; i < 20 && (await note.inputValue()) !== 'Test on Safari'; i++) await note.press('Control+z');
      assert.equal(await note.inputValue(), 'Test on Safari');
      assert.equal(await bar(page, 'Undone: Changed the note on “Old title”').count(), 0);
      assert.equal(h.item(id).note, 'Test on Safari');
      await page.getByText('ALERTS', { exact: true }).click();
      await page.waitForTimeout(300);

      await undo('Changed the note on “Old title”');
      assert.equal(h.item(id).note, null);
    });
  });
});
