// Screenshots of the checklist view (at rest, with the keyboard's focus on an item's and on a project's
// handle, and mid-drag) and the item screen with the demo data, narrow and wide, light and dark. `node e2e/checklist-shots.mjs OUT_DIR` (QUORVEX_E2E_DIST as for the tests).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

import { fillDemo } from '../../../tools/standins/src/demo.js';
import { drag, startHarness } from './harness.mjs';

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
} finally {
  await h.close();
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
