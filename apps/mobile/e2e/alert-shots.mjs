#!/usr/bin/env node
// Screenshots of the alert screens with the demo account's data, narrow (400 px) and wide (1280 px),
// light and dark: node e2e/alert-shots.mjs [output folder, default build/screenshots]
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';

import { DEMO_EMAIL, fillDemo } from '../../../tools/standins/src/demo.js';
import { APP_DIR, startHarness } from './harness.mjs';

const out = resolve(process.argv[2] ?? resolve(APP_DIR, '../../build/screenshots'));
await mkdir(out, { recursive: true });
const world = await startHarness();
try {
  await fillDemo(world.standins.backendUrl, DEMO_EMAIL);
  for (const width of [400, 1280]) {
    for (const scheme of ['light', 'dark']) {
      const { context, page } = await world.openPage({ width, height: 860 });
      await page.emulateMedia({ colorScheme: scheme });
      await world.signIn(page, DEMO_EMAIL);
      const shot = (name) => page.screenshot({ path: `${out}/${name}-${width}-${scheme}.png` });
      await page
        .getByText('Fix login redirect')
        .first()
        .waitFor({ state: 'attached' })
        .catch(() => null);
      await shot('checklist');
      await page.getByRole('tab', { name: /^Alerts/ }).click();
      await page.getByText('NEEDS ATTENTION', { exact: true }).waitFor();
      await page.waitForTimeout(300);
      await shot('home');
      const { data } = await page.evaluate(() => window.__modules.alerts.loadAlerts());
      const withNote = data.find((e) => e.session_label === 'Dark mode toggle');
      await page.goto(`${world.site.url}/alert/${withNote.id}`);
      await page.getByText('Open session', { exact: true }).waitFor();
      await page.waitForTimeout(300);
      await shot('alert');
      await page.goto(`${world.site.url}/archive`);
      await page.getByText(/^Alerts you handled/).waitFor();
      await page.waitForTimeout(300);
      await shot('archive');
      await context.close();
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await world.close();
}
