// Screenshots of the checklist view (at rest, with the keyboard's focus on an item's and on a project's
// handle, and mid-drag) and the item screen with the demo data, narrow and wide, light and dark; and of a
// checklist of 500 items scrolled to its middle and its end (and a row held there), and a few frames while
// the wheel scrolls it, with a count of the frames that showed a spacer where rows should be.
// `node e2e/checklist-shots.mjs OUT_DIR` (QUORVEX_E2E_DIST as for the tests).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

import { fillDemo } from '../../../tools/standins/src/demo.js';
import { drag, startHarness } from './harness.mjs';
import { arrangeLong, longChecklist } from './long-checklist.mjs';

const out = resolve(process.argv[2] ?? 'checklist-shots');
await mkdir(out, { recursive: true });
const h = await startHarness();
try {
  const email = h.newEmail();
  await fillDemo(h.standins.backendUrl, email);
  for (const [size, viewport] of [
    ['narrow', { width: 420, height: 900 }],
    ['wide', { width: 1200, height: 900 }],
  ]) {
    for (const scheme of ['light', 'dark']) {
      const { context, page } = await h.openSignedIn(email, { viewport, colorScheme: scheme });
      await page
        .getByLabel(/, priority 1 of 2$/)
        .first()
        .waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(out, `checklist-${size}-${scheme}.png`) });
      await tabTo(page, /, priority 1 of 2$/, 'Tab');
      await page.screenshot({ path: join(out, `checklist-${size}-${scheme}-focus-item.png`) });
      await tabTo(page, /, project \d+ of \d+$/, 'Shift+Tab');
      await page.screenshot({ path: join(out, `checklist-${size}-${scheme}-focus-project.png`) });
      await drag(page, page.getByLabel(/, priority 1 of 2$/).first(), 60, { hold: true });
      await page.waitForTimeout(200);
      await page.screenshot({ path: join(out, `checklist-${size}-${scheme}-drag.png`) });
      await page.mouse.up();
      await page.waitForTimeout(300);
      await page.getByText('Dark mode toggle', { exact: true }).click();
      await page.getByText('Rename', { exact: true }).waitFor();
      await page.waitForTimeout(500);
      await page.screenshot({ path: join(out, `item-${size}-${scheme}.png`), fullPage: true });
      await context.close();
    }
  }

  const long = h.newEmail();
  h.makeChecklist(long, longChecklist(500), (ids) => arrangeLong(ids));
  for (const [size, viewport] of [
    ['narrow', { width: 400, height: 800 }],
    ['wide', { width: 1280, height: 900 }],
  ]) {
    for (const scheme of ['light', 'dark']) {
      const { context, page } = await h.openSignedIn(long, { viewport, colorScheme: scheme });
      await page.getByRole('checkbox').first().waitFor();
      await page.evaluate(watchGaps);
      await page.waitForTimeout(300);
      for (const [where, at] of [
        ['middle', 0.5],
        ['end', 1],
      ]) {
        // Twice: the list's height settles as the rows in view are measured.
        for (let i = 0; i < 2; i++) {
          await page.evaluate((f) => {
            const s = window.scroller();
            s.scrollTop = (s.scrollHeight - s.clientHeight) * f;
          }, at);
          await page.waitForTimeout(300);
        }
        await page.screenshot({ path: join(out, `long-${size}-${scheme}-${where}.png`) });
      }
      // At the end, reached in one jump: the last row in view held by its handle, a row down; its pill
      // shows the place it lands on, counted over every row above, measured or not.
      const handles = page.getByLabel(/, priority \d+ of \d+$/);
      const last = handles.nth((await handles.count()) - 1);
      const box = await last.boundingBox();
      await drag(page, last, -box.height * 0.75, { hold: true });
      await page.waitForTimeout(200);
      await page.screenshot({ path: join(out, `long-${size}-${scheme}-end-drag.png`) });
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.up();
      await page.waitForTimeout(300);
      // The wheel every 16 ms, up from the end: a few frames on the way, and every frame checked for gaps.
      await page.evaluate(() => window.__watchGaps());
      await page.mouse.move(viewport.width / 2, viewport.height / 2);
      const wheel = (async () => {
        for (let i = 0; i < 120; i++) {
          await page.mouse.wheel(0, -100);
          await page.waitForTimeout(16);
        }
      })();
      for (let i = 1; i <= 3; i++) {
        await page.waitForTimeout(400);
        await page.screenshot({ path: join(out, `long-${size}-${scheme}-scrolling-${i}.png`) });
      }
      await wheel;
      const { frames, gaps } = await page.evaluate(() => window.__stopGaps());
      console.log(`${size} ${scheme}: ${frames} frames while scrolling, ${gaps} with a gap`);
      await context.close();
    }
  }
} finally {
  await h.close();
}

/**
 * In the page: `scroller()`, the checklist's scroll view; `__watchGaps()` starts looking, every frame, down
 * the middle of the list for a spacer (an empty box of set height) where the list shows; `__stopGaps()`
 * answers how many frames there were and how many showed one.
 */
function watchGaps() {
  window.scroller = () => {
    let n = document.querySelector('[role=checkbox]');
    while (n && !(n.scrollHeight > n.clientHeight && /auto|scroll/.test(getComputedStyle(n).overflowY)))
      n = n.parentElement;
    return n;
  };
  let watching = false;
  const seen = { frames: 0, gaps: 0 };
  const look = () => {
    if (!watching) return;
    const s = window.scroller();
    const list = s.querySelector('[role=checkbox]').closest('[style]')?.parentElement;
    const box = s.getBoundingClientRect();
    const x = (list ?? s).getBoundingClientRect().left + (list ?? s).getBoundingClientRect().width / 2;
    let gap = false;
    for (let y = box.top + 4; y < box.bottom - 4; y += 16) {
      const el = document.elementFromPoint(x, y);
      if (el && el.childElementCount === 0 && el.style.height && !el.textContent) gap = true;
    }
    seen.frames++;
    if (gap) seen.gaps++;
    requestAnimationFrame(look);
  };
  window.__watchGaps = () => {
    watching = true;
    requestAnimationFrame(look);
  };
  window.__stopGaps = () => {
    watching = false;
    return seen;
  };
}

/** Moves the keyboard's focus with `key` until an element whose label matches `label` has it. */
async function tabTo(page, label, key) {
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press(key);
    const now = await page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? '');
    if (label.test(now)) return;
  }
  throw new Error(`${key} never reached ${label}`);
}
