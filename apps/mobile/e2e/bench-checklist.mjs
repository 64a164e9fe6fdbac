// Benchmark (not a test): the checklist view rendering 500 items in 20 projects, and the script time of
// one pointer-move frame during a drag, in headless Chromium; medians of several runs.
// `node e2e/bench-checklist.mjs` (QUORVEX_E2E_DIST as for the tests).
import { startHarness } from './harness.mjs';

const RUNS = 9;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const h = await startHarness();
try {
  const email = h.newEmail();
  const items = Array.from({ length: 500 }, (_, i) => ({ project: `project ${i % 20}`, title: `Item ${i}` }));
  h.makeChecklist(email, items);
  const { context, page } = await h.openSignedIn(email, { viewport: { width: 1200, height: 900 } });
  await page.getByRole('checkbox', { name: 'Item 499' }).waitFor();
  const search = page.getByLabel('Search the checklist');
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.enable');

  // A query that matches nothing takes every project away. Each timed mount starts from there and from
  // a collected heap: otherwise the garbage of the earlier mounts is collected during the later ones,
  // and each mount of a run comes out slower than the one before.
  const emptyView = async () => {
    await search.fill('zzz-nothing');
    await page.getByText('Nothing on the checklist matches', { exact: false }).waitFor();
    await cdp.send('HeapProfiler.collectGarbage');
  };
  // Mount: setting the query renders its rows; [React render and commit, through to the next frame].
  const mount = async (query) =>
    page.evaluate(
      (q) =>
        new Promise((resolve) => {
          const input = document.querySelector('input[aria-label="Search the checklist"]');
          const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          const t0 = performance.now();
          set.call(input, q);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          const t1 = performance.now();
          requestAnimationFrame(() => setTimeout(() => resolve([t1 - t0, performance.now() - t0])));
        }),
      query,
    );
  // The same 500 rows while searching, where they are plain rows without drag wrappers: the difference
  // is what the drag machinery costs.
  const plain = [];
  for (let i = 0; i < RUNS; i++) {
    await emptyView();
    plain.push((await mount('item'))[0]);
  }
  await search.fill('');
  const renders = [];
  const frames = [];
  for (let i = 0; i < RUNS; i++) {
    await emptyView();
    const [render, frame] = await mount('');
    if ((await page.getByRole('checkbox').count()) !== 500) throw new Error('not all rows rendered');
    renders.push(render);
    frames.push(frame);
  }

  // One pointer move during a drag: script time per move, from the engine's own counters.
  await cdp.send('Performance.enable');
  const scriptMs = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value * 1000;
  const handle = page.getByLabel(/, priority 1 of 25$/).first();
  const moves = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => document.querySelector('[aria-label="Search the checklist"]')?.blur());
    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForTimeout(100);
    const steps = 20;
    const before = await scriptMs();
    for (let s = 1; s <= steps; s++) {
      await page.mouse.move(x, y + s * 4);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    }
    const after = await scriptMs();
    moves.push((after - before) / steps);
    await page.mouse.move(x, y);
    await page.mouse.up();
    await page.waitForTimeout(400);
  }
  const f = (x) => x.toFixed(1);
  console.log(
    `render 500 items / 20 projects: React render+commit median ${f(median(renders))} ms, to next frame ${f(median(frames))} ms (runs: ${renders.map(f).join(', ')})`,
  );
  console.log(`the same rows without drag wrappers (while searching): median ${f(median(plain))} ms`);
  console.log(
    `pointer move during a drag: script time median ${f(median(moves))} ms per move (runs: ${moves.map(f).join(', ')})`,
  );
  await context.close();
} finally {
  await h.close();
}
