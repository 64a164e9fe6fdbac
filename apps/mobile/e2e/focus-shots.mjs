// Screenshots of keyboard focus with the demo account's data, narrow and wide, light and dark: checklist
// rows (first, last, single in a card), alert cards and their actions, chips, fields and pickers.
// `node e2e/focus-shots.mjs OUT_DIR` (QUORVEX_E2E_DIST reuses a page build).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

import { DEMO_EMAIL, fillDemo } from '../../../tools/standins/src/demo.js';
import { openRoute, startHarness } from './harness.mjs';

const out = resolve(process.argv[2] ?? 'focus-shots');
await mkdir(out, { recursive: true });
const h = await startHarness();
try {
  await fillDemo(h.standins.backendUrl, DEMO_EMAIL);
  const other = await h.otherDevice(DEMO_EMAIL);
  const { data: machines } = await other.from('machines').select('id, name').order('created_at');
  const { data: alerts } = await other.from('events').select('id').eq('session_label', 'Dark mode toggle');
  const { data: checklist } = await other.rpc('my_checklist');
  const item = (checklist.items ?? checklist).find((i) => i.title === 'Dark mode toggle');
  for (const [size, viewport] of [
    ['narrow', { width: 400, height: 900 }],
    ['wide', { width: 1280, height: 900 }],
  ]) {
    for (const colorScheme of ['light', 'dark']) {
      const { context, page } = await h.signedInPage({
        email: DEMO_EMAIL,
        viewport,
        colorScheme,
        access: { remote_prompts: true, remote_folders: ['C:\\Users\\sam\\code\\web-app'] },
      });
      /** Focuses `target` from the keyboard (Shift+Tab, then Tab) and shoots the area around it. */
      const shot = async (name, target, margin = 48) => {
        await target.focus();
        await page.keyboard.press('Shift+Tab');
        // Back to it by Tab: a row whose hover action the keyboard showed meanwhile takes one Tab more.
        for (let i = 0; i < 3 && !(await target.evaluate((el) => el === document.activeElement)); i++)
          await page.keyboard.press('Tab');
        await page.waitForTimeout(150);
        const box = await target.boundingBox();
        const clip = {
          x: Math.max(0, box.x - margin),
          y: Math.max(0, box.y - margin),
          width: Math.min(viewport.width - Math.max(0, box.x - margin), box.width + 2 * margin),
          height: box.height + 2 * margin,
        };
        await page.screenshot({ path: join(out, `${name}-${size}-${colorScheme}.png`), clip });
      };
      const shown = (text) => page.getByText(text, { exact: true }).filter({ visible: true }).first();

      await shown('Fix login redirect').waitFor();
      await page.waitForTimeout(300);
      await shot('checklist-box-first', page.getByRole('checkbox', { name: 'Dark mode toggle' }));
      await shot('checklist-row-first', page.getByRole('button', { name: /^Top 1 priority Dark mode toggle/ }));
      await shot('checklist-row-last', page.getByRole('button', { name: /^Fix login redirect/ }));
      await shot('checklist-remove-last', page.getByRole('button', { name: 'Remove Fix login redirect' }));
      await shot('checklist-row-single', page.getByRole('button', { name: /^Fix the docs build/ }));
      await shot('checklist-project-header', page.getByLabel(/, project 1 of \d+$/));
      await shot('search-field', page.getByLabel('Search the checklist'));
      await shot('view-tab', page.getByRole('tab', { name: 'Checklist' }));

      await page.getByRole('tab', { name: /^Alerts/ }).click();
      await shown('NEEDS ATTENTION').waitFor();
      await page.mouse.move(1, 1);
      await shot('filter-chip', page.getByRole('button', { name: 'Only web-app' }));
      const card = page.getByRole('button', { name: /^Needs you: Dark mode toggle\. / });
      await shot('alert-card', card);
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.waitForTimeout(150);
      const cardBox = await card.boundingBox();
      await page.screenshot({
        path: join(out, `alert-hover-action-${size}-${colorScheme}.png`),
        clip: {
          x: Math.max(0, cardBox.x - 24),
          y: cardBox.y - 24,
          width: cardBox.width + 48,
          height: cardBox.height + 48,
        },
      });

      await openRoute(page, `/alert/${alerts[0].id}`);
      await shown('Open session').waitFor();
      await shot('alert-note', page.getByLabel('Note on this session').filter({ visible: true }));

      await openRoute(page, `/item/${item.id}`);
      await shown('Rename').waitFor();
      await shot('priority-chip', page.getByRole('button', { name: 'Top 2 priority' }));
      await shot('tag-chip', page.getByRole('button', { name: 'Needs a release' }));
      await shot('item-note', page.getByLabel('Note on this item'));

      await openRoute(page, '/settings');
      await shown('Sign out everywhere else').waitFor();
      await shot('settings-row-first', page.getByRole('button', { name: /^Studio Mac/ }));
      await shot('settings-row-last', page.getByRole('button', { name: /^Add another computer/ }));
      await shot('settings-switch', page.getByRole('switch', { name: 'Email alerts' }));
      await shot('settings-radio', page.getByRole('radio', { name: 'Same as computer' }));

      await openRoute(page, '/setup');
      await page.getByText(/\| sh -s -- /).waitFor();
      await shot('setup-command', page.getByText(/\| sh -s -- /).locator('xpath=../..'));

      await openRoute(page, `/computer/${machines[0].id}`);
      await shot('field', page.getByLabel('Name in your alerts'));

      await openRoute(page, `/new-session?machine=${machines[0].id}`);
      const picker = page.getByRole('button', { name: /^Studio Mac/ });
      await shot('picker-closed', picker);
      await picker.click();
      await shown('Work PC').waitFor();
      await shot('picker-option', page.getByRole('button', { name: /^Work PC/ }));
      await shot('picker-open', picker);
      await context.close();
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await h.close();
}
