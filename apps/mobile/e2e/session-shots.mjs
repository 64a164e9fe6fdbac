// Screenshots of what the page tells about a sign-in that ended, narrow and wide, light and dark: the
// sign-in screen after a sign-out nobody asked for (with something typed kept), after a sign-out the
// backend could not be told of, and when the sign-in cannot be kept; and the item screen offering again
// what was typed. `node e2e/session-shots.mjs OUT_DIR` (QUORVEX_E2E_DIST reuses a page build).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';

import { DEMO_EMAIL, fillDemo } from '../../../tools/standins/src/demo.js';
import { openRoute, startHarness } from './harness.mjs';
import { captureModules } from './page-scripts.mjs';

const out = resolve(process.argv[2] ?? 'session-shots');
await mkdir(out, { recursive: true });
const h = await startHarness();
try {
  await fillDemo(h.standins.backendUrl, DEMO_EMAIL);
  for (const [size, viewport] of [
    ['narrow', { width: 400, height: 900 }],
    ['wide', { width: 1200, height: 900 }],
  ]) {
    for (const colorScheme of ['light', 'dark']) {
      const name = (what) => join(out, `${what}-${size}-${colorScheme}.png`);
      const { context, page } = await h.signedInPage({ email: DEMO_EMAIL, viewport, colorScheme });
      const shown = (text) => page.getByText(text, { exact: true }).filter({ visible: true }).first();
      // The backend client within reach, to make the page's next call at once.
      await context.addInitScript(captureModules);
      await page.reload();

      // Typing a note when another device signs this one out.
      await shown('Dark mode toggle').click();
      const note = page.getByLabel('Note on this item');
      await note.fill('Check the contrast of the tags in dark mode');
      const other = await h.otherDevice(DEMO_EMAIL);
      await other.rpc('end_other_sign_ins');
      await page.evaluate(() => void window.__modules.backend.supabase.from('machines').select('id'));
      await page.getByText(/^You were signed out on another device/).waitFor();
      await page.screenshot({ path: name('signed-out-elsewhere') });
      await h.signIn(page, DEMO_EMAIL).catch(() => undefined);
      await page.getByText(/^What you were typing when you were signed out is back/).waitFor();
      await page.screenshot({ path: name('draft-offered') });

      // A sign-out the backend could not be told of.
      await page.route('**/auth/v1/logout**', (route) => route.abort('connectionrefused'));
      await openRoute(page, '/settings');
      await page.getByRole('button', { name: 'Sign out', exact: true }).click();
      await page.getByText(/^Signed out here, but Quorvex couldn’t be reached/).waitFor();
      await page.screenshot({ path: name('signed-out-untold') });
      await context.close();

      // A key store that refuses: the sign-in cannot be kept.
      const refused = await h.browser.newContext({ viewport, colorScheme });
      await refused.addInitScript(() => {
        window.__HOST__ = {
          invoke: (command) => Promise.reject(command === 'storage_key' ? 'the keyring is locked' : 'no host'),
        };
      });
      const bare = await refused.newPage();
      await bare.goto(h.url('/'));
      await bare.getByText(/^Your sign-in can’t be kept on this computer right now/).waitFor();
      await bare.screenshot({ path: name('not-kept') });
      await refused.close();
    }
  }
  console.log(`screenshots in ${out}`);
} finally {
  await h.close();
}
