// Takes screenshots of the settings, setup, approve, computer and new-session screens with the demo
// account's data, narrow and wide, light and dark: node e2e/screenshots.mjs OUT_DIR
// (QUORVEX_E2E_DIST reuses a page build).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

import { fillDemo } from '../../../tools/standins/src/demo.js';
import { openRoute, startHarness, typeApprovalCode } from './harness.mjs';
import { hold } from './hold.mjs';

const out = resolve(process.argv[2] ?? 'build/screenshots');
await mkdir(out, { recursive: true });
const h = await startHarness();
const email = 'demo@quorvex.test';
try {
  await fillDemo(h.standins.backendUrl, email);
  const { data: machines } = await (await h.otherDevice(email)).from('machines').select('id, name').order('created_at');
  const mac = machines[0].id;
  const sizes = { narrow: { width: 400, height: 1700 }, wide: { width: 1280, height: 1700 } };
  for (const [size, viewport] of Object.entries(sizes)) {
    for (const colorScheme of ['light', 'dark']) {
      const { page, context } = await h.signedInPage({
        email,
        platform: 'darwin',
        viewport,
        colorScheme,
        access: {
          remote_prompts: true,
          remote_folders: ['/Users/sam/code/web-app', '/Users/sam/code/api'],
          accessibility: true,
        },
      });
      const shot = (name) => page.screenshot({ path: join(out, `${name}-${size}-${colorScheme}.png`) });
      await openRoute(page, '/settings');
      await page.getByText('Sign out everywhere else').waitFor();
      await page.getByText('On, in the folders below, with Remote Control').waitFor();
      await shot('settings');
      // A device whose sign-out is under way says so, takes no press, and keeps the focus it was pressed with.
      const stalled = await hold(page, '**/rest/v1/rpc/end_sign_in', { mode: 'forever' });
      await page.getByRole('button', { name: /^Safari on / }).focus();
      await page.keyboard.press('Enter');
      await stalled.asked();
      await page.getByText('Signing out…', { exact: true }).waitFor();
      await shot('settings-signing-out');

      await openRoute(page, '/setup');
      await page.getByText(/\| sh -s -- /).waitFor();
      await shot('setup');

      await typeApprovalCode(page, h.standins.backendUrl, {
        name: 'kitchen-mac',
        platform: 'darwin',
        machineKey: `k-${size}-${colorScheme}`,
      });
      await page.getByText('Mac calling itself “kitchen-mac”').waitFor();
      await shot('approve');

      await openRoute(page, `/computer/${mac}`);
      await page.getByLabel('Name in your alerts').waitFor();
      await shot('computer');

      await openRoute(page, `/new-session?machine=${mac}`);
      await page
        .getByRole('button', { name: /Change/ })
        .first()
        .waitFor();
      await page.getByLabel('Prompt').fill('Add a dark mode toggle to the settings page');
      await page
        .getByRole('button', { name: /web-app/ })
        .first()
        .click();
      await page.getByText('ALL FOLDERS', { exact: true }).or(page.getByText('/Users/sam/code/docs')).first().waitFor();
      await shot('new-session');
      await context.close();
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await h.close();
}
