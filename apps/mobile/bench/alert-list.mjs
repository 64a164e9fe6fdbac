#!/usr/bin/env node
// Rendering benchmark of the home screen's alert list in headless Chromium, with the built page and
// the stand-ins: the list of 150 alerts drawn from scratch (switching to the Alerts view), and drawn
// again after a live notice whose load changed one alert. Each figure stands beside its floor, timed in
// the same run and browser, turn about with it: the same visible screen as static markup (its texts
// and boxes, no React), drawn from scratch, and with one row's title changed. Medians of the runs.
//   node bench/alert-list.mjs [runs, default 9]      (QUORVEX_E2E_DIST: a built page to use)
import { loadavg } from 'node:os';

import { startHarness } from '../e2e/harness.mjs';
import { floorScreen } from './floor.mjs';

const RUNS = Number(process.argv[2] ?? 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${(Math.round(x * 10) / 10).toFixed(1)} ms`;
const WINDOW = { width: 400, height: 900 };

/** 150 alerts of one computer: the newest 50 finished, 50 that need the user, 50 older finished. */
function alertSets(machineId, changed) {
  const at = (i) => new Date(Date.UTC(2026, 0, 1, 12, 0, 0) - i * 60_000).toISOString();
  const make = (i, type) => ({
    id: `bench-${i}`,
    tool: ['claude', 'codex', 'gemini'][i % 3],
    type,
    project: `project-${i % 5}`,
    session_id: `s-${i}`,
    session_label: changed.get(i) ?? `Session number ${i}`,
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

// In the page: resolves with the time from `t0` to the end of the first frame that shows what
// `shown()` looks for (the frame's own work, style, layout and paint, runs after its animation-frame
// callbacks and before the timer queued there), and what `count()` answers then.
function frameAfter() {
  window.__frameAfter = (t0, shown, count = () => 0) =>
    new Promise((done) => {
      const seen = new MutationObserver(() => {
        if (!shown()) return;
        seen.disconnect();
        const committed = performance.now() - t0;
        requestAnimationFrame(() =>
          setTimeout(() => {
            const painted = performance.now() - t0;
            const counted = count();
            // The frame after it, where the list's next batch of rows may land.
            requestAnimationFrame(() =>
              setTimeout(() => done({ committed, painted, counted, next: performance.now() - t0 })),
            );
          }),
        );
      });
      seen.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
}

const loads = [loadavg()];
const world = await startHarness();
try {
  const email = world.newEmail();
  const pc = await world.connect(email, 'Work PC');
  await world.connect(email, 'Studio Mac', 'darwin');
  const { context, page } = await world.openPage(WINDOW);
  await page.evaluate(frameAfter);
  // Titles changed by the live notices so far, by alert number.
  const changed = new Map();
  const sets = () => alertSets(pc.machine.id, changed);
  await page.route(/\/rest\/v1\/events\?/, (route) => {
    const url = route.request().url();
    const { attention, scoped, base } = sets();
    const rows = url.includes('type=in.') ? attention : url.includes('machine_id=eq.') ? scoped : base;
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(rows) });
  });
  await world.signIn(page, email);
  await page.getByRole('tab', { name: /^Alerts/ }).click();
  await page.getByRole('button', { name: 'Only Work PC' }).click();
  await page.getByRole('tab', { name: 'Alerts (150)' }).waitFor();
  await page.waitForFunction(() => window.__modules.live.isLiveUp());
  const rowSelector = '[aria-label^="Needs you: "], [aria-label^="Finished: "]';
  const settle = () => page.waitForTimeout(400);

  // The visible screen as the floor draws it: the rows whose top is in the window.
  const fit = await page.evaluate(
    (sel) => [...document.querySelectorAll(sel)].filter((r) => r.getBoundingClientRect().top < innerHeight).length,
    rowSelector,
  );
  const { attention, base, scoped } = sets();
  const shownAlerts = [...attention, ...base, ...scoped];
  const projects = [...new Set(shownAlerts.map((e) => e.project))].sort();
  const floor = floorScreen({ alerts: shownAlerts.slice(0, fit), projects, machineName: 'Work PC', total: 150 });
  await page.addStyleTag({ content: floor.css });
  if (process.env.QUORVEX_BENCH_SHOTS) {
    // The page and its floor side by side, to see that the floor draws the same screen.
    const dir = process.env.QUORVEX_BENCH_SHOTS;
    await page.screenshot({ path: `${dir}/alert-list-page.png` });
    await page.evaluate((markup) => {
      const layer = document.createElement('div');
      layer.className = 'floor';
      layer.id = 'floor-shot';
      layer.innerHTML = markup;
      document.body.appendChild(layer);
    }, floor.html);
    await page.screenshot({ path: `${dir}/alert-list-floor.png` });
    await page.evaluate(() => document.getElementById('floor-shot').remove());
  }

  // Floor of the switch: the screen's markup set into an empty layer over the page.
  const drawFloor = (html) =>
    page.evaluate(
      (markup) =>
        new Promise((done) => {
          const t0 = performance.now();
          const layer = document.createElement('div');
          layer.className = 'floor';
          layer.innerHTML = markup;
          document.body.appendChild(layer);
          requestAnimationFrame(() =>
            setTimeout(() => {
              const painted = performance.now() - t0;
              layer.remove();
              done(painted);
            }),
          );
        }),
      html,
    );
  const toChecklist = async () => {
    await page.getByRole('tab', { name: 'Checklist' }).click();
    await page.getByText('NEEDS ATTENTION').waitFor({ state: 'detached' });
    await settle();
  };
  const switchOnce = async () => {
    const time = await page.evaluate((sel) => {
      const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith('Alerts'));
      const t0 = performance.now();
      const painted = window.__frameAfter(
        t0,
        () => document.body.textContent.includes('NEEDS ATTENTION'),
        () => document.querySelectorAll(sel).length,
      );
      tab.click();
      return painted;
    }, rowSelector);
    await settle();
    return time;
  };

  const first = [];
  const firstFloor = [];
  // Both from the checklist view at rest, so neither is timed beside the list's own later work.
  for (let i = 0; i < RUNS; i++) {
    await toChecklist();
    firstFloor.push(await drawFloor(floor.html));
    await settle();
    first.push(await switchOnce());
  }
  loads.push(loadavg());

  // A live notice: from the answer of the load's last read to the end of the frame that shows the
  // changed row. Its floor: the static screen shown, one row's title set to another text.
  const liveOnce = async (i) => {
    const label = `Changed ${i}`;
    changed.set(50 + (i % 5), label);
    const waiting = page.evaluate((label) => {
      let last = 0;
      const original = window.fetch;
      window.fetch = async (...args) => {
        const res = await original(...args);
        // The body is in once a copy of it has been read.
        await res.clone().text();
        last = performance.now();
        return res;
      };
      return window
        .__frameAfter(0, () => document.body.textContent.includes(label))
        .then((t) => {
          window.fetch = original;
          return { committed: t.committed - last, painted: t.painted - last };
        });
    }, label);
    await pc.alert({ tool: 'claude', type: 'finished' });
    const time = await waiting;
    await settle();
    return time;
  };
  const changeFloor = (html, i) =>
    page.evaluate(
      ({ markup, label }) =>
        new Promise((done) => {
          const layer = document.createElement('div');
          layer.className = 'floor';
          layer.innerHTML = markup;
          document.body.appendChild(layer);
          const title = layer.querySelectorAll('.title-text')[0];
          // Two frames to draw the screen, then the change.
          requestAnimationFrame(() =>
            requestAnimationFrame(() =>
              setTimeout(() => {
                const t0 = performance.now();
                title.textContent = label;
                requestAnimationFrame(() =>
                  setTimeout(() => {
                    const painted = performance.now() - t0;
                    layer.remove();
                    done(painted);
                  }),
                );
              }, Math.random() * 17),
            ),
          );
        }),
      { markup: html, label: `Changed ${i}` },
    );
  const again = [];
  const againFloor = [];
  for (let i = 0; i < RUNS; i++) {
    againFloor.push(await changeFloor(floor.html, i));
    again.push(await liveOnce(i));
  }
  loads.push(loadavg());
  await context.close();

  const row = (name, figure, floorFigure) =>
    `| ${name} | ${ms(figure)} | ${ms(floorFigure)} | ${(figure / floorFigure).toFixed(2)} |`;
  const firstPainted = median(first.map((t) => t.painted));
  const load = loads.map((l) => l.map((x) => x.toFixed(2)).join(' ')).join(', then ');
  console.log(`alert list, 150 alerts, ${WINDOW.width} x ${WINDOW.height} window, medians of ${RUNS} runs`);
  console.log(`load average (1, 5, 15 min) at the start, after the switches and at the end: ${load}`);
  console.log(
    `rows in the first frame: ${median(first.map((t) => t.counted))}, of which ${fit} lie in the window (the floor draws those)`,
  );
  console.log('| measure | page | plain DOM floor | ratio |');
  console.log('|---|---|---|---|');
  console.log(
    row('switch to the Alerts view, to the end of the frame that shows it', firstPainted, median(firstFloor)),
  );
  console.log(
    row(
      'a live notice changing one alert: last answer to the end of the frame that shows it',
      median(again.map((t) => t.painted)),
      median(againFloor),
    ),
  );
  console.log(
    `switch: React render and commit ${ms(median(first.map((t) => t.committed)))}, to the end of the frame after it ${ms(median(first.map((t) => t.next)))}`,
  );
  console.log(`live notice: last answer to the commit ${ms(median(again.map((t) => t.committed)))}`);
  console.log(
    `runs (page / floor): switch ${first.map((t) => t.painted.toFixed(0)).join(' ')} / ${firstFloor.map((t) => t.toFixed(0)).join(' ')}; notice ${again.map((t) => t.painted.toFixed(0)).join(' ')} / ${againFloor.map((t) => t.toFixed(0)).join(' ')}`,
  );
} finally {
  await world.close();
}
