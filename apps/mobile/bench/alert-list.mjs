#!/usr/bin/env node
// Rendering benchmark of the home screen's alert list in headless Chromium, with the built page and
// the stand-ins: the list of 150 alerts drawn from scratch (switching to the Alerts view), and drawn
// again after a live notice whose load changed one alert. Prints the median of several runs.
//   node bench/alert-list.mjs [runs, default 9]      (QUORVEX_E2E_DIST: a built page to use)
import { startHarness } from '../e2e/harness.mjs';

const RUNS = Number(process.argv[2] ?? 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const round = (x) => Math.round(x * 10) / 10;

/** 150 alerts of one computer: the newest 50 finished, 50 that need the user, 50 older finished. */
function alertSets(machineId, changed) {
  const at = (i) => new Date(Date.UTC(2026, 0, 1, 12, 0, 0) - i * 60_000).toISOString();
  const make = (i, type) => ({
    id: `bench-${i}`,
    tool: ['claude', 'codex', 'gemini'][i % 3],
    type,
    project: `project-${i % 5}`,
    session_id: `s-${i}`,
    session_label: i === changed.index ? changed.label : `Session number ${i}`,
    duration_s: 30 + i * 7,
    summary: 'A summary the list does not show.',
    created_at: at(i),
    archived_at: null,
    resolved_at: null,
    resolved_by: null,
    app: 'Terminal',
    tab: null,
    link: i % 2 ? `https://claude.ai/code/session_${i}` : null,
    session_note: i % 4 ? null : 'A note',
    machine_id: machineId,
  });
  const range = (from, type) => Array.from({ length: 50 }, (_, k) => make(from + k, type));
  return { base: range(0, 'finished'), attention: range(50, 'needs_input'), scoped: range(100, 'finished') };
}

const world = await startHarness();
try {
  const email = world.newEmail();
  const pc = await world.connect(email, 'Work PC');
  await world.connect(email, 'Studio Mac', 'darwin');
  const { context, page } = await world.openPage({ width: 400, height: 900 });
  const changed = { index: -1, label: '' };
  await page.route(/\/rest\/v1\/events\?/, (route) => {
    const sets = alertSets(pc.machine.id, changed);
    const url = route.request().url();
    const rows = url.includes('type=in.') ? sets.attention : url.includes('machine_id=eq.') ? sets.scoped : sets.base;
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(rows) });
  });
  await world.signIn(page, email);
  await page.getByRole('tab', { name: /^Alerts/ }).click();
  await page.getByRole('button', { name: 'Only Work PC' }).click();
  await page.getByRole('tab', { name: 'Alerts (150)' }).waitFor();
  await page.waitForFunction(() => window.__modules.live.isLiveUp());

  const first = [];
  for (let i = 0; i < RUNS; i++) {
    await page.getByRole('tab', { name: 'Checklist' }).click();
    await page.getByText('NEEDS ATTENTION').waitFor({ state: 'detached' });
    first.push(
      await page.evaluate(
        () =>
          new Promise((done) => {
            const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith('Alerts'));
            const t0 = performance.now();
            tab.click();
            const check = () => {
              if (document.body.textContent.includes('NEEDS ATTENTION')) {
                // The frame after the commit is the one that shows it.
                requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
              } else requestAnimationFrame(check);
            };
            check();
          }),
      ),
    );
  }
  const rowsShown = await page.evaluate(
    () => document.querySelectorAll('[aria-label^="Needs you: "], [aria-label^="Finished: "]').length,
  );

  const again = [];
  for (let i = 0; i < RUNS; i++) {
    changed.index = 3 + i;
    changed.label = `Changed ${i}`;
    const waiting = page.evaluate(
      (label) =>
        new Promise((done) => {
          // From the answer of the load's last read to the changed row on screen.
          let last = 0;
          const original = window.fetch;
          window.fetch = async (...args) => {
            const res = await original(...args);
            // The body is in once a copy of it has been read.
            await res.clone().text();
            last = performance.now();
            return res;
          };
          const seen = new MutationObserver(() => {
            if (!document.body.textContent.includes(label)) return;
            seen.disconnect();
            const committed = performance.now();
            window.fetch = original;
            requestAnimationFrame(() => setTimeout(() => done([committed - last, performance.now() - last]), 0));
          });
          seen.observe(document.body, { subtree: true, childList: true, characterData: true });
        }),
      changed.label,
    );
    await pc.alert({ tool: 'claude', type: 'finished' });
    again.push(await waiting);
  }
  await context.close();

  console.log(`alert list, 150 alerts (${rowsShown} rows in the first frame), ${RUNS} runs, median:`);
  console.log(`  first render (switch to the Alerts view to painted frame): ${round(median(first))} ms`);
  console.log(
    `  after a live notice changing one alert: commit ${round(median(again.map((a) => a[0])))} ms, painted frame ${round(median(again.map((a) => a[1])))} ms`,
  );
} finally {
  await world.close();
}
