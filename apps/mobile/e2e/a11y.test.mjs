// The page for keyboard and screen-reader users, in headless Chromium with the demo account's data:
// axe-core over every screen (narrow and wide, light and dark), the tab order, the accessibility tree's
// descriptions and states, and the keyboard conventions of check boxes, switches, tabs and radios.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

import { DEMO_EMAIL, fillDemo } from '../../../tools/standins/src/demo.js';
import { openRoute, startHarness, typeApprovalCode } from './harness.mjs';

const AXE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The colour keys axe reports on, as the colour tables hold them.
const COLORS = {
  light: {
    secondary: '#6b6b73',
    border: '#e3e3e8',
    card: '#ffffff',
    background: '#f2f2f7',
    tint: '#15803d',
    warning: '#b26a00',
    success: '#1e8e3e',
  },
  dark: {
    secondary: '#9a9aa2',
    border: '#2c2c2e',
    card: '#1c1c1e',
    background: '#000000',
    tint: '#3ddc84',
    warning: '#ffb547',
    success: '#5bd17a',
  },
};

/**
 * What axe reports that is the page's own design: colours of the colour tables and accessibility labels
 * that differ from the visible text. Each entry is one rule and the nodes it may flag: their text (and for
 * contrast the colour keys of text and background), or their label. Nothing else is let through.
 */
const OWN_VALUES = [
  {
    rule: 'color-contrast',
    fg: 'secondary',
    bg: 'border',
    text: /^(Checklist|Alerts( \(\d+\))?|macOS & Linux|Windows)$/,
    why: 'the label of an unselected tab, secondary on border (4.1:1 light)',
  },
  {
    rule: 'color-contrast',
    fg: 'warning',
    bg: 'card',
    text: /^Needs you( · )?$/,
    why: '"Needs you" on an alert card and in a checklist row (4.2:1 light)',
  },
  {
    rule: 'color-contrast',
    fg: 'warning',
    bg: 'background',
    text: /^Needs you( · )?$/,
    why: 'the large "Needs you" badge of an alert detail, "Needs you" in the item screen’s meta line (3.8:1 light)',
  },
  {
    rule: 'color-contrast',
    fg: 'success',
    bg: 'card',
    text: /^(Finished|● Running for .+ · )$/,
    why: '"Finished" on an alert card, a checklist row’s running time (4.2:1 light)',
  },
  {
    rule: 'color-contrast',
    fg: 'success',
    bg: 'background',
    text: /^(Finished|● Running for .+)$/,
    why: 'the large "Finished" badge of an alert detail, the item screen’s running time (3.8:1 light)',
  },
  {
    rule: 'color-contrast',
    fg: 'tint',
    bg: 'background',
    text: /^(Open ↗|https:\/\/\S+|Rename|(Show|Hide) \d+ handled or archived)$/,
    why: 'tint links on the page background: "Open ↗", the session link, "Rename", "Show n handled or archived" (4.49:1 light)',
  },
  {
    rule: 'color-contrast',
    text: /^The installer finishes by sending a test alert\. If you skipped it, run `quorvex test`\.$/,
    why: 'a setup step that is neither done nor active, drawn at opacity 0.6 (2.4:1 light, 3.2:1 dark)',
  },
  { rule: 'label-content-name-mismatch', label: 'Add a computer', text: /^\+ Add computer$/ },
  { rule: 'label-content-name-mismatch', label: 'Start a session on a computer', text: /^\+ New session$/ },
  { rule: 'label-content-name-mismatch', label: 'No priority', text: /^None$/ },
  {
    rule: 'label-content-name-mismatch',
    label: /^.+, project \d+ of \d+$/,
    why: 'a movable project header, labelled "<name>, project <i> of <n>" over its name and counts',
  },
  {
    rule: 'label-content-name-mismatch',
    label: /^(Needs you|Failed|Finished): .+\. .+\. ((Handled|Archived) · )?(just now|\d+m ago)$/,
    why: 'an alert card, labelled "<status>: <title>. <meta line>. <time line>"',
  },
];

const matches = (want, value) =>
  want === undefined || (typeof want === 'string' ? want === value : want.test(value ?? ''));

function ownValue(violation, scheme) {
  const colours = COLORS[scheme];
  return OWN_VALUES.find(
    (v) =>
      v.rule === violation.rule &&
      matches(v.text, violation.text) &&
      matches(v.label, violation.label) &&
      (v.fg === undefined || colours[v.fg] === violation.fg) &&
      (v.bg === undefined || colours[v.bg] === violation.bg),
  );
}

/** axe's critical and serious findings on the page as it stands, one entry per node. */
async function axeFindings(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, {
      resultTypes: ['violations'],
      // The rule for a label that differs from the element's visible text is experimental: on as well.
      rules: { 'label-content-name-mismatch': { enabled: true } },
    });
    const out = [];
    for (const v of violations) {
      if (v.impact !== 'critical' && v.impact !== 'serious') continue;
      for (const node of v.nodes) {
        const el = document.querySelector(node.target[0]);
        const data = node.any[0]?.data ?? {};
        out.push({
          rule: v.id,
          text: el?.textContent ?? null,
          label: el?.getAttribute('aria-label') ?? null,
          fg: data.fgColor ?? null,
          bg: data.bgColor ?? null,
          html: node.html.slice(0, 200),
        });
      }
    }
    return out;
  });
}

let h;
let demo;
before(async () => {
  h = await startHarness();
  await fillDemo(h.standins.backendUrl, DEMO_EMAIL);
  const other = await h.otherDevice(DEMO_EMAIL);
  const { data: machines } = await other.from('machines').select('id, name').order('created_at');
  const { data: alerts } = await other.from('events').select('id').eq('session_label', 'Dark mode toggle');
  const { data: checklist } = await other.rpc('my_checklist');
  const items = checklist.items ?? checklist;
  demo = {
    mac: machines.find((m) => m.name === 'Studio Mac').id,
    alert: alerts[0].id,
    item: (title) => items.find((i) => i.title === title).id,
  };
});
after(async () => {
  await h?.close();
});

/** A signed-in demo page whose test host lets the phone start sessions here. */
function demoPage(viewport, colorScheme = 'light') {
  return h.signedInPage({
    email: DEMO_EMAIL,
    viewport,
    colorScheme,
    access: { remote_prompts: true, remote_folders: ['C:\\Users\\sam\\code\\web-app'] },
  });
}

const visible = (page, text) => page.getByText(text, { exact: true }).filter({ visible: true }).first();

/** Every screen in turn, each once it shows its data; `at(name)` runs when one is up. */
async function eachScreen(page, key, at) {
  await visible(page, 'Fix login redirect').waitFor();
  await at('home, checklist');
  await page.getByRole('tab', { name: /^Alerts/ }).click();
  await visible(page, 'NEEDS ATTENTION').waitFor();
  await at('home, alerts');
  await openRoute(page, `/alert/${demo.alert}`);
  await visible(page, 'Open session').waitFor();
  await at('alert');
  await openRoute(page, '/archive');
  await page.getByText(/^Alerts you handled/).waitFor();
  await at('archive');
  await openRoute(page, `/item/${demo.item('Dark mode toggle')}`);
  await visible(page, 'Rename').waitFor();
  await at('item');
  await openRoute(page, '/settings');
  await visible(page, 'Sign out everywhere else').waitFor();
  await at('settings');
  await openRoute(page, '/setup');
  await page.getByText(/\| sh -s -- /).waitFor();
  await at('setup');
  await typeApprovalCode(page, h.standins.backendUrl, {
    name: 'kitchen-mac',
    platform: 'darwin',
    machineKey: `kitchen-${key}`,
  });
  await visible(page, 'Mac calling itself “kitchen-mac”').waitFor();
  await at('approve');
  await openRoute(page, `/computer/${demo.mac}`);
  await page.getByLabel('Name in your alerts').waitFor();
  await at('computer');
  await openRoute(page, `/new-session?machine=${demo.mac}`);
  await page.getByRole('button', { name: /^Studio Mac/ }).click();
  await visible(page, 'Work PC').waitFor();
  await at('new-session');
}

describe('axe-core', () => {
  it('finds nothing critical or serious on any screen but the colours and labels of the design', async () => {
    const unexpected = [];
    const used = new Set();
    const judge = (where, scheme, findings) => {
      for (const f of findings) {
        const own = ownValue(f, scheme);
        if (own) used.add(own);
        else unexpected.push({ where, ...f });
      }
    };
    for (const width of [400, 1280]) {
      for (const scheme of ['light', 'dark']) {
        const viewport = { width, height: 900 };
        const { context, page, errors } = await demoPage(viewport, scheme);
        try {
          await eachScreen(page, `${width}-${scheme}`, async (name) => {
            await page.waitForTimeout(300);
            judge(`${name}, ${width} ${scheme}`, scheme, await axeFindings(page));
          });
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
        const signedOut = await h.openPage(viewport, scheme);
        try {
          await signedOut.page.getByLabel('Email', { exact: true }).waitFor();
          judge(`sign-in, ${width} ${scheme}`, scheme, await axeFindings(signedOut.page));
        } finally {
          await signedOut.context.close();
        }
      }
    }
    assert.deepEqual(unexpected, []);
    // Every entry of the list is still needed: a value that no longer shows must leave the list.
    assert.deepEqual(
      OWN_VALUES.filter((v) => !used.has(v)).map((v) => v.why ?? v.label),
      [],
    );
  });
});

/**
 * Facts about the focused element: whether it is drawn (a box, opacity, not hidden, not clipped away) and
 * whether its focus ring is whole (drawn, and not cut by a box that clips its children).
 */
function focusFacts() {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const r = el.getBoundingClientRect();
  const s = getComputedStyle(el);
  const grow = s.outlineStyle === 'none' ? 0 : parseFloat(s.outlineWidth) + parseFloat(s.outlineOffset);
  let opacity = 1;
  let ariaHidden = false;
  let clippedAway = false;
  let ringCut = false;
  for (let node = el; node && node !== document.documentElement; node = node.parentElement) {
    const cs = getComputedStyle(node);
    opacity *= Number(cs.opacity);
    if (node.getAttribute('aria-hidden') === 'true') ariaHidden = true;
    if (node === el || (cs.overflowX === 'visible' && cs.overflowY === 'visible')) continue;
    const c = node.getBoundingClientRect();
    if (r.right <= c.left || r.left >= c.right || r.bottom <= c.top || r.top >= c.bottom) clippedAway = true;
    // A scrolling box brings the focused element into view; a box that hides its overflow must not cut the ring.
    const hides = [cs.overflowX, cs.overflowY].some((o) => o === 'hidden' || o === 'clip');
    const out = (a, b) => a - b > 0.5;
    if (
      hides &&
      (out(c.left, r.left - grow) ||
        out(c.top, r.top - grow) ||
        out(r.right + grow, c.right) ||
        out(r.bottom + grow, c.bottom))
    )
      ringCut = true;
  }
  return {
    name: el.getAttribute('aria-label') || el.textContent.trim().slice(0, 40),
    role: el.getAttribute('role') ?? el.tagName.toLowerCase(),
    drawn: r.width > 0 && r.height > 0 && opacity > 0 && s.visibility === 'visible' && !ariaHidden && !clippedAway,
    ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 && !ringCut,
    rowBorder: getComputedStyle(el.parentElement).borderTopColor,
    outlineColor: s.outlineColor,
  };
}

/** Tabs round the page once, from the view switch's chosen tab back to it; answers each stop's facts. */
async function tabRound(page) {
  const start = page.getByRole('tab', { selected: true });
  const name = await start.textContent();
  await start.focus();
  const stops = [];
  for (let i = 0; i < 150; i++) {
    await page.keyboard.press('Tab');
    const facts = await page.evaluate(focusFacts);
    if (facts === null) continue;
    stops.push(facts);
    if (facts.role === 'tab' && facts.name === name) return [stops.at(-1), ...stops.slice(0, -1)];
  }
  throw new Error(`no way round in 150 stops: ${stops.map((s) => s.name).join(' | ')}`);
}

describe('keyboard focus', () => {
  const TINT = 'rgb(21, 128, 61)';
  for (const width of [400, 1280]) {
    it(`lands only on drawn controls with a whole ring, on the checklist and the alerts, ${width} wide`, async () => {
      const { context, page, errors } = await demoPage({ width, height: 900 });
      try {
        await visible(page, 'Fix login redirect').waitFor();
        const judge = (stops) => {
          for (const stop of stops) {
            assert.ok(stop.drawn, `not drawn: ${JSON.stringify(stop)}`);
            // The search field draws its focus as its row's outline in the tint.
            if (stop.name === 'Search the checklist') assert.equal(stop.rowBorder, TINT);
            else assert.ok(stop.ring && stop.outlineColor === TINT, `no whole ring: ${JSON.stringify(stop)}`);
          }
          return stops.map((s) => `${s.role} ${s.name}`);
        };
        const checklist = judge(await tabRound(page));
        for (const name of ['checkbox Dark mode toggle', 'checkbox Fix login redirect', 'button Clear checklist'])
          assert.ok(checklist.includes(name), `${name} not reached: ${checklist.join(' | ')}`);

        await page.getByRole('tab', { name: /^Alerts/ }).click();
        await visible(page, 'NEEDS ATTENTION').waitFor();
        const alerts = judge(await tabRound(page));
        // In the list each card is followed by its own controls, its session link and the hover action that
        // the keyboard shows; no swipe button lies hidden before a card.
        const list = alerts.slice(0, alerts.indexOf('button Start a session on a computer'));
        const isCard = (stop) => /^button (Needs you|Failed|Finished): /.test(stop);
        assert.equal(list.filter(isCard).length, 7, list.join(' | '));
        list.forEach((stop, i) => {
          if (stop !== 'button Archive') return;
          const owner = list[i - 1] === 'link Open session' ? list[i - 2] : list[i - 1];
          assert.ok(isCard(owner), `an Archive button without its card at ${i}: ${list.join(' | ')}`);
        });
        assert.equal(list.filter((stop) => stop === 'button Archive').length, 7);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('archives an alert with its hover action reached by keyboard; the pointer alone still shows it only on hover', async () => {
    const email = h.newEmail();
    const pc = await h.connect(email);
    await pc.alert({ tool: 'claude', type: 'finished', session_label: 'Stays' });
    const gone = await pc.alert({ tool: 'claude', type: 'finished', session_label: 'Archived by keyboard' });
    const { context, page, errors } = await h.openSignedIn(email, { viewport: { width: 1280, height: 800 } });
    try {
      await page.getByRole('tab', { name: /^Alerts/ }).click();
      const card = page.getByRole('button', { name: /^Finished: Archived by keyboard\. / });
      const stays = page.getByRole('button', { name: /^Finished: Stays\. / });
      const actionOf = (row) => row.locator('xpath=../*[@role="button"][@aria-label="Archive"]');
      await stays.waitFor();
      // A click selects the card and leaves the focus on it; its action goes with the pointer all the same.
      await stays.click();
      await actionOf(stays).waitFor();
      await page.mouse.move(2, 2);
      await actionOf(stays).waitFor({ state: 'detached' });
      assert.equal(await stays.evaluate((el) => el === document.activeElement), true);
      // From the keyboard: Shift+Tab reaches the row above, whose action shows and takes the next Tab.
      await page.keyboard.press('Shift+Tab');
      assert.equal(await card.evaluate((el) => el === document.activeElement), true);
      await actionOf(card).waitFor();
      assert.equal(await actionOf(stays).count(), 0);
      await page.keyboard.press('Tab');
      assert.equal(await actionOf(card).evaluate((el) => el === document.activeElement), true);
      // The row leaves at once; the backend holds the archive once its write has answered.
      const stored = page.waitForResponse(
        (r) => r.request().method() === 'PATCH' && r.url().includes('/rest/v1/events'),
      );
      await page.keyboard.press('Enter');
      await card.waitFor({ state: 'detached' });
      await stored;
      const other = await h.otherDevice(email);
      const { data } = await other.from('events').select('archived_at').eq('id', gone.id).single();
      assert.ok(data.archived_at);
      // Tab from a clicked card goes to its own action too.
      await stays.click();
      await page.mouse.move(2, 2);
      await actionOf(stays).waitFor({ state: 'detached' });
      await page.keyboard.press('Tab');
      assert.equal(await actionOf(stays).evaluate((el) => el === document.activeElement), true);
      // Leaving the row by keyboard hides its action again.
      await page.keyboard.press('Tab');
      await actionOf(stays).waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

/** The page's accessibility tree as Chromium builds it: role, name, description and states per node. */
async function accessibilityTree(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    return nodes
      .filter((n) => !n.ignored)
      .map((n) => ({
        role: n.role?.value,
        name: n.name?.value ?? '',
        description: n.description?.value ?? '',
        ...Object.fromEntries((n.properties ?? []).map((p) => [p.name, p.value.value])),
      }));
  } finally {
    await cdp.detach();
  }
}

/** The one node of the role whose name is `name` (or matches it). */
function node(tree, role, name) {
  const found = tree.filter((n) => n.role === role && matches(name, n.name));
  assert.equal(found.length, 1, `${role} ${name}: ${found.length} found`);
  return found[0];
}

describe('accessibility tree', () => {
  it('holds the hints as descriptions and the selected, checked, pressed and expanded states', async () => {
    const { context, page, errors } = await demoPage({ width: 1280, height: 900 });
    try {
      await visible(page, 'Fix login redirect').waitFor();
      // The computers come in a read of their own, which may answer after the checklist's.
      await page.getByRole('button', { name: '2 computers connected' }).waitFor();
      let tree = await accessibilityTree(page);
      assert.equal(tree.filter((n) => n.role === 'banner').length, 1);
      assert.equal(tree.filter((n) => n.role === 'main').length, 1);
      assert.equal(node(tree, 'tablist', '').role, 'tablist');
      assert.equal(node(tree, 'tab', 'Checklist').selected, true);
      assert.equal(node(tree, 'tab', /^Alerts/).selected, false);
      assert.equal(
        node(tree, 'button', '2 computers connected').description,
        'Opens Settings, where you can rename or remove a computer',
      );
      const looksDone = node(tree, 'checkbox', 'Update the OpenAPI docs');
      assert.deepEqual(
        [looksDone.checked, looksDone.description],
        ['false', 'Looks done, says the AI. Tap to mark it done.'],
      );
      assert.deepEqual(
        [node(tree, 'checkbox', 'Fix login redirect').checked, node(tree, 'checkbox', 'Dark mode toggle').description],
        ['true', ''],
      );
      const body = tree.filter((n) => n.role === 'button' && n.description === 'Opens the item and its alerts');
      assert.equal(body.length, 7);

      await page.getByRole('tab', { name: /^Alerts/ }).click();
      await visible(page, 'NEEDS ATTENTION').waitFor();
      tree = await accessibilityTree(page);
      assert.equal(node(tree, 'tab', /^Alerts/).selected, true);
      assert.deepEqual(
        ['All computers', 'Only Studio Mac', 'All projects', 'Only web-app'].map(
          (n) => node(tree, 'button', n).pressed,
        ),
        ['true', 'false', 'true', 'false'],
      );
      assert.equal(
        node(tree, 'button', /^Failed: Fix docs build\. /).description,
        "Opens the alert's details. Hold for more options.",
      );

      await openRoute(page, `/item/${demo.item('Tidy the header')}`);
      await visible(page, 'Rename').waitFor();
      tree = await accessibilityTree(page);
      assert.equal(node(tree, 'button', 'Tidy the header').description, 'Renames this item');
      const verify = node(tree, 'button', 'Waiting to verify');
      assert.deepEqual(
        [verify.pressed, verify.description],
        ['true', 'Set by the AI on your computer. Tap to take it off.'],
      );
      assert.deepEqual(
        [node(tree, 'button', 'Needs a release').pressed, node(tree, 'button', 'Needs a release').description],
        ['false', ''],
      );
      const second = node(tree, 'button', 'Top 2 priority');
      assert.deepEqual([second.pressed, second.disabled], ['true', true]);
      assert.equal(node(tree, 'button', 'No priority').pressed, 'false');

      await openRoute(page, '/settings');
      await visible(page, 'Sign out everywhere else').waitFor();
      // The computers and the sign-ins come in reads of their own.
      const described = (text) => tree.filter((n) => n.role === 'button' && n.description === text).map((n) => n.name);
      for (let i = 0; i < 50; i++) {
        tree = await accessibilityTree(page);
        if (described('Rename or remove this computer').length === 2 && described('Remove this phone').length === 2)
          break;
        await page.waitForTimeout(100);
      }
      assert.equal(node(tree, 'radiogroup', 'Appearance').role, 'radiogroup');
      assert.deepEqual(
        ['Same as computer', 'Light', 'Dark'].map((n) => node(tree, 'radio', n).checked),
        ['true', 'false', 'false'],
      );
      assert.deepEqual(described('Rename or remove this computer').length, 2);
      assert.match(described('Rename or remove this computer')[0], /^Studio Mac/);
      assert.deepEqual(described('Remove this phone').length, 2);
      assert.ok(described('Sign this device out').length >= 1);
      assert.equal(node(tree, 'switch', 'Alerts when a session finishes').checked, 'true');

      await openRoute(page, `/new-session?machine=${demo.mac}`);
      const picker = page.getByRole('button', { name: /^Studio Mac/ });
      await picker.waitFor();
      tree = await accessibilityTree(page);
      const closed = node(tree, 'button', /^Studio Mac/);
      assert.deepEqual([closed.expanded, closed.description], [false, 'Shows the other choices']);
      await picker.click();
      await visible(page, 'Work PC').waitFor();
      tree = await accessibilityTree(page);
      const open = node(tree, 'button', /^Studio Mac/);
      assert.deepEqual([open.expanded, open.description], [true, 'Closes the list']);

      await openRoute(page, `/alert/${demo.alert}`);
      await visible(page, 'Open session').waitFor();
      tree = await accessibilityTree(page);
      assert.deepEqual(
        tree.filter((n) => n.role === 'heading').map((n) => n.name),
        [],
        'the alert screen has no heading, not an empty one',
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('keyboard conventions', () => {
  it('Space checks and reopens a checklist item and turns a switch off and on', async () => {
    const email = h.newEmail();
    const { ids } = h.makeChecklist(email, [{ project: 'web', title: 'Ship the header' }]);
    const { context, page, errors } = await h.openSignedIn(email);
    try {
      const box = page.getByRole('checkbox', { name: 'Ship the header' });
      await box.focus();
      await page.keyboard.press('Space');
      // The backend first, so that a failure says whether the key checked nothing or the page lost the check.
      for (let i = 0; i < 100 && !h.item(ids[0]).checked_at; i++) await page.waitForTimeout(100);
      if (!h.item(ids[0]).checked_at) {
        const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
        const shown = await page.getByText(/^Couldn't/).allInnerTexts();
        assert.fail(
          `Space checked nothing in the backend; focus on ${focused}; errors shown: ${JSON.stringify(shown)}`,
        );
      }
      await page.getByRole('checkbox', { name: 'Ship the header', checked: true }).waitFor();
      assert.equal(await box.evaluate((el) => el === document.activeElement), true);
      await page.keyboard.press('Space');
      // The backend first again: a failure then says whether the key reopened nothing or the page lost it.
      for (let i = 0; i < 100 && h.item(ids[0]).checked_at; i++) await page.waitForTimeout(100);
      if (h.item(ids[0]).checked_at) {
        const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
        const shown = await page.getByText(/^Couldn't/).allInnerTexts();
        const state = await box.getAttribute('aria-checked');
        assert.fail(
          `Space reopened nothing in the backend; focus on ${focused}; the box shows checked=${state}; errors shown: ${JSON.stringify(shown)}`,
        );
      }
      await page.getByRole('checkbox', { name: 'Ship the header', checked: false }).waitFor();
      // The page did not scroll for the key.
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);

      await openRoute(page, '/settings');
      const finished = page.getByRole('switch', { name: 'Alerts when a session finishes' });
      await page.waitForFunction(
        () => document.querySelector('[aria-label="Alerts when a session finishes"]')?.disabled === false,
      );
      await finished.focus();
      await page.keyboard.press('Space');
      await page.getByText('Only listed here. You still get told when one needs you or fails.').waitFor();
      assert.equal(await finished.isChecked(), false);
      await page.keyboard.press('Space');
      await page.getByText('Notifies you each time. You always get told when one needs you or fails.').waitFor();
      assert.equal(await finished.isChecked(), true);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('moves between the tabs of a tab list and the radios of a group with the arrow keys', async () => {
    const { context, page, errors } = await demoPage({ width: 400, height: 900 });
    try {
      await visible(page, 'Fix login redirect').waitFor();
      const focusedName = () => page.evaluate(() => document.activeElement?.textContent);
      await page.getByRole('tab', { name: 'Checklist' }).focus();
      await page.keyboard.press('ArrowRight');
      await visible(page, 'NEEDS ATTENTION').waitFor();
      assert.match(await focusedName(), /^Alerts \(\d+\)$/);
      assert.equal(await page.getByRole('tab', { name: /^Alerts/ }).getAttribute('aria-selected'), 'true');
      // One tab stop for the list: Shift+Tab leaves it at once.
      assert.deepEqual(await page.getByRole('tab').evaluateAll((tabs) => tabs.map((t) => t.tabIndex)), [-1, 0]);
      await page.keyboard.press('ArrowRight');
      assert.equal(await focusedName(), 'Checklist');
      await visible(page, 'Fix login redirect').waitFor();

      await openRoute(page, '/setup');
      await page.getByText(/\| sh -s -- /).waitFor();
      await page.getByRole('tab', { name: 'macOS & Linux' }).focus();
      await page.keyboard.press('ArrowLeft');
      await page.getByText(/irm .* \| iex$/).waitFor();
      assert.equal(await focusedName(), 'Windows');
      // The install command box takes the focus next, so a long command can be scrolled by keyboard.
      await page.keyboard.press('Tab');
      assert.match(await page.evaluate(() => document.activeElement.textContent), /\| iex$/);

      await openRoute(page, '/settings');
      await visible(page, 'Sign out everywhere else').waitFor();
      const radios = page.getByRole('radio');
      assert.deepEqual(await radios.evaluateAll((rs) => rs.map((r) => r.tabIndex)), [0, -1, -1]);
      await page.getByRole('radio', { name: 'Same as computer' }).focus();
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedName(), 'Light');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvex.appearance')), 'light');
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvex.appearance')), 'dark');
      assert.deepEqual(await radios.evaluateAll((rs) => rs.map((r) => r.getAttribute('aria-checked'))), [
        'false',
        'false',
        'true',
      ]);
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedName(), 'Same as computer');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvex.appearance')), null);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
