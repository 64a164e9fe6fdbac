// Benchmark (not a test): the checklist view in headless Chromium against the stand-ins, each figure beside
// its floor, the same screen drawn as plain DOM in the same page (the view's own markup, copied once it is
// drawn, put in as static HTML: no React), with the ratio and the machine's load average; medians of 9.
//   - 500 items in 20 projects, and 3,000: from the load's answer to the first frame that shows the rows
//     (the page reloaded for each run); the floor parses the same answer and draws the same visible screen;
//   - the renderer's memory with each list shown (resident size of Chromium's renderer processes, and the
//     page's JavaScript heap, after a collection);
//   - at 500 items: one check (the click to the next frame), one live notice (another device renames an item;
//     the load's answer to the next frame) and one drag step (a pointer move to the next frame).
// `QUORVEX_E2E_DIST=<web build> node bench/checklist.mjs` from apps/mobile.
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';

import { startHarness } from '../e2e/harness.mjs';
import { arrangeLong, longChecklist } from '../e2e/long-checklist.mjs';

const RUNS = 9;
const VIEWPORT = { width: 1200, height: 900 };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg()[0].toFixed(2);

/** In the page, from its first script on: every answer of `my_checklist` with its time, and frame timing. */
function instrument() {
  const bench = { answers: [], until: () => document.querySelector('[role=checkbox]') !== null, shown: null };
  window.__bench = bench;
  const plain = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const res = await plain(input, init);
    const url = typeof input === 'string' ? input : input.url;
    if (!String(url).endsWith('/rpc/my_checklist')) return res;
    const text = await res.text();
    bench.answers.push({ at: performance.now(), text });
    watch();
    return new Response(text, { status: res.status, statusText: res.statusText, headers: res.headers });
  };
  let watching = null;
  const check = () => {
    if (bench.shown !== null || !bench.until()) return;
    watching?.disconnect();
    watching = null;
    bench.shown = -1;
    bench.frame().then((at) => (bench.shown = at));
  };
  // When what is waited for is in the page, the frame that shows it ends once its paint task has run.
  bench.frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()))));
  function watch() {
    if (watching || bench.shown !== null) return;
    watching = new MutationObserver(check);
    // New rows come as new elements; a renamed row as a new label.
    watching.observe(document.documentElement, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-label'],
    });
    check();
  }
  bench.scroller = () => {
    let n = document.querySelector('[role=checkbox]');
    while (n && !(n.scrollHeight > n.clientHeight && /auto|scroll/.test(getComputedStyle(n).overflowY)))
      n = n.parentElement;
    return n;
  };
  // Times from an input event the page receives to the frame after it.
  bench.inputs = [];
  bench.timeInputs = (type) => {
    bench.inputs = [];
    let busy = false;
    const on = () => {
      if (busy) return;
      busy = true;
      const t0 = performance.now();
      bench.frame().then((t1) => {
        bench.inputs.push(t1 - t0);
        busy = false;
      });
    };
    window.addEventListener(type, on, true);
    return () => window.removeEventListener(type, on, true);
  };
}

/**
 * In the page: the visible part of the view as static HTML (its content copied, everything outside the
 * scroll view's box left out), and where it goes.
 */
function copyScreen() {
  const s = window.__bench.scroller();
  const box = s.getBoundingClientRect();
  const content = s.firstElementChild;
  const copy = content.cloneNode(true);
  const prune = (orig, dup) => {
    [...orig.children].forEach((child, i) => {
      const r = child.getBoundingClientRect();
      if (r.bottom < box.top || r.top > box.bottom) dup.children[i].dataset.drop = '1';
      else prune(child, dup.children[i]);
    });
  };
  prune(content, copy);
  copy.querySelectorAll('[data-drop]').forEach((el) => el.remove());
  copy.style.transform = `translateY(${-s.scrollTop}px)`;
  return {
    html: copy.outerHTML,
    box: { left: box.left, top: box.top, width: box.width, height: box.height },
    background: getComputedStyle(s).backgroundColor,
  };
}

/** In the page: draws the copied screen over the view, after parsing `answer`; answers the time to its frame. */
function drawFloor({ screen, answer, keep = false }) {
  const t0 = performance.now();
  if (answer) JSON.parse(answer);
  const layer = document.createElement('div');
  const { left, top, width, height } = screen.box;
  layer.id = 'bench-floor';
  layer.style.cssText = `position:fixed;left:${left}px;top:${top}px;width:${width}px;height:${height}px;overflow:hidden;z-index:1000;background:${screen.background}`;
  layer.innerHTML = screen.html;
  document.body.appendChild(layer);
  return window.__bench.frame().then((t1) => {
    if (!keep) layer.remove();
    return t1 - t0;
  });
}

/** Resident memory of the browser's renderer processes, in MiB. */
async function rendererMiB(browser) {
  const cdp = await browser.newBrowserCDPSession();
  try {
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    let kb = 0;
    for (const p of processInfo.filter((p) => p.type === 'renderer')) {
      const status = readFileSync(`/proc/${p.id}/status`, 'utf8');
      kb += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    }
    return kb / 1024;
  } finally {
    await cdp.detach();
  }
}

const h = await startHarness();
const rows = [];
const row = (measure, values, floors, target, unit = 'ms') => {
  const m = median(values);
  const f = floors ? median(floors) : null;
  rows.push({ measure, m, f, target, unit, load: load(), values });
};
try {
  console.log(`load average (1 min) at the start: ${load()}`);
  const lists = {};
  for (const n of [500, 3000]) {
    const email = h.newEmail();
    const made = h.makeChecklist(email, longChecklist(n, 20), (ids) => arrangeLong(ids, 20));
    lists[n] = { email, ...made };
  }

  const memory = {};
  for (const n of [500, 3000]) {
    const { context, page } = await h.openSignedIn(lists[n].email, { viewport: VIEWPORT });
    await context.addInitScript(instrument);
    await page.getByRole('checkbox').first().waitFor();
    // The timed loads first, with nothing else between them: a forced collection drops compiled code,
    // which the next load would then compile again.
    const shown = [];
    let answer = '';
    for (let i = 0; i < RUNS; i++) {
      await page.reload();
      await page.waitForFunction(() => window.__bench?.shown > 0, null, { timeout: 120_000 });
      const run = await page.evaluate(() => {
        const b = window.__bench;
        return { ms: b.shown - b.answers[0].at, text: b.answers[0].text };
      });
      shown.push(run.ms);
      answer = run.text;
      await page.waitForTimeout(300);
    }
    const screen = await page.evaluate(copyScreen);
    const floors = [];
    for (let i = 0; i < RUNS; i++) floors.push(await page.evaluate(drawFloor, { screen, answer }));
    const what =
      n === 500
        ? '500 items in 20 projects: the load’s answer to the first frame showing them'
        : '3,000 items: the load’s answer to the first rows shown';
    row(what, shown, floors, n === 500 ? 'under 150 ms, within 3x its floor' : 'under 300 ms');

    // Then the memory, after a collection, of three loads.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const mem = { rss: [], heap: [], nodes: [] };
    for (let i = 0; i < 3; i++) {
      await page.reload();
      await page.waitForFunction(() => window.__bench?.shown > 0, null, { timeout: 120_000 });
      await page.waitForTimeout(1000);
      await cdp.send('HeapProfiler.collectGarbage');
      const metrics = Object.fromEntries(
        (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]),
      );
      mem.heap.push(metrics.JSHeapUsedSize / 2 ** 20);
      mem.nodes.push(metrics.Nodes);
      mem.rss.push(await rendererMiB(h.browser));
    }
    memory[n] = mem;
    await context.close();
  }
  row(
    'renderer memory, 3,000 items over 500 (resident size)',
    [median(memory[3000].rss) - median(memory[500].rss)],
    null,
    'under +100 MiB',
    'MiB',
  );
  row('JavaScript heap, 3,000 items over 500', [median(memory[3000].heap) - median(memory[500].heap)], null, '', 'MiB');

  // At 500 items: a check, a live notice and a drag step.
  // The first project (api) starts with items 1, 21, 41, ...: item 1 is renamed, the second row checked.
  const { email, ids, user } = lists[500];
  const { context, page } = await h.openSignedIn(email, { viewport: VIEWPORT });
  await context.addInitScript(instrument);
  await page.reload();
  await page.waitForFunction(() => window.__bench?.shown > 0);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const screen = await page.evaluate(copyScreen);

  // One check: a click on the second row's check box to the frame after it (each time another item: a
  // checked item goes to the end of its project).
  const box = page.getByRole('checkbox').nth(1);
  let stop = await page.evaluateHandle(() => window.__bench.timeInputs('click'));
  for (let i = 0; i < RUNS; i++) {
    await box.click();
    await page.waitForTimeout(600);
  }
  const checks = await page.evaluate(() => window.__bench.inputs);
  await page.evaluate((s) => s(), stop);
  // Its floor: a click on the copied screen's check box fills it and strikes the title through.
  await page.evaluate(drawFloor, { screen, keep: true });
  await page.evaluate(() => {
    const layer = document.getElementById('bench-floor');
    const tick = layer.querySelectorAll('[role=checkbox]')[1];
    tick.addEventListener('click', () => {
      tick.style.backgroundColor = tick.style.backgroundColor ? '' : 'green';
      const title = tick.nextElementSibling.firstElementChild;
      title.style.textDecoration = title.style.textDecoration ? '' : 'line-through';
    });
  });
  stop = await page.evaluateHandle(() => window.__bench.timeInputs('click'));
  for (let i = 0; i < RUNS; i++) {
    await page.locator('#bench-floor [role=checkbox]').nth(1).click();
    await page.waitForTimeout(100);
  }
  const checkFloors = await page.evaluate(() => window.__bench.inputs);
  await page.evaluate((s) => s(), stop);
  await page.evaluate(() => document.getElementById('bench-floor').remove());
  row('500 items: one check, the click to the next frame', checks, checkFloors, 'under 16 ms');

  // One live notice: another device renames the first item in view; from the answer of the load that the
  // notice brings to the frame that shows the new title.
  const other = await h.otherDevice(email);
  const notices = [];
  let answer = '';
  for (let i = 0; i < RUNS; i++) {
    const title = `Renamed elsewhere ${i}`;
    await page.evaluate((t) => {
      const b = window.__bench;
      b.answers = [];
      b.shown = null;
      b.until = () => document.querySelector(`[role=checkbox][aria-label="${t}"]`) !== null;
    }, title);
    const { error } = await other.rpc('rename_checklist_item', { p_item_id: ids[1], p_title: title });
    if (error) throw new Error(error.message);
    // The other device's write reaches the page as its relay would pass it on.
    h.standins.store.changed(user.id, ['checklist']);
    await page.waitForFunction(() => window.__bench.shown > 0, null, { timeout: 60_000 });
    const t = await page.evaluate(() => {
      const b = window.__bench;
      const answer = b.answers.find((a) =>
        a.text.includes(document.querySelector('[role=checkbox][aria-label^="Renamed"]').getAttribute('aria-label')),
      );
      return { ms: b.shown - answer.at, text: answer.text };
    });
    notices.push(t.ms);
    answer = t.text;
    await page.waitForTimeout(500);
  }
  const noticeFloors = [];
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(drawFloor, { screen, keep: true });
    noticeFloors.push(
      await page.evaluate((text) => {
        const t0 = performance.now();
        JSON.parse(text);
        const layer = document.getElementById('bench-floor');
        layer.querySelectorAll('[role=checkbox]')[0].nextElementSibling.firstElementChild.textContent = 'Renamed';
        return window.__bench.frame().then((t1) => {
          layer.remove();
          return t1 - t0;
        });
      }, answer),
    );
  }
  row('500 items: one live notice, the load’s answer to the next frame', notices, noticeFloors, 'under 16 ms');

  // One drag step: a pointer move while an item's handle is held, to the next frame; and its script time.
  const scriptMs = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value * 1000;
  const handle = page.getByLabel(/, priority 4 of \d+$/).first();
  const steps = [];
  const scripts = [];
  const dragOver = async (target, step) => {
    const b = await target.boundingBox();
    const x = b.x + b.width / 2;
    const y = b.y + b.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForTimeout(100);
    const stopMoves = await page.evaluateHandle(() => window.__bench.timeInputs('pointermove'));
    const before = await scriptMs();
    for (let s = 1; s <= 20; s++) {
      await page.mouse.move(x, y + s * 4);
      await page.waitForTimeout(40);
    }
    const after = await scriptMs();
    const times = await page.evaluate(() => window.__bench.inputs);
    await page.evaluate((s) => s(), stopMoves);
    await step?.();
    await page.mouse.move(x, y);
    await page.mouse.up();
    await page.waitForTimeout(400);
    return { step: median(times), script: (after - before) / 20 };
  };
  for (let i = 0; i < RUNS; i++) {
    await page.evaluate(() => document.activeElement?.blur());
    const r = await dragOver(handle);
    steps.push(r.step);
    scripts.push(r.script);
  }
  // Its floor: a pointer move over the copied screen moves one of its rows.
  await page.evaluate(drawFloor, { screen, keep: true });
  await page.evaluate(() => {
    const layer = document.getElementById('bench-floor');
    const moved = layer.querySelectorAll('[role=checkbox]')[3].parentElement;
    layer.addEventListener('pointermove', (e) => (moved.style.transform = `translateY(${e.clientY % 50}px)`));
  });
  const stepFloors = [];
  for (let i = 0; i < RUNS; i++)
    stepFloors.push((await dragOver(page.locator('#bench-floor [role=checkbox]').nth(3))).step);
  await page.evaluate(() => document.getElementById('bench-floor').remove());
  row('500 items: one drag step, a pointer move to the next frame', steps, stepFloors, 'under 16 ms');
  row('500 items: script time of one drag step', scripts, null, '');
  await context.close();

  const f = (x, unit) => (x === null ? '' : `${x.toFixed(1)} ${unit}`);
  console.log('');
  console.log('| measure | median | floor | ratio | target | load |');
  console.log('|---|---|---|---|---|---|');
  for (const r of rows) {
    const ratio = r.f ? (r.m / r.f).toFixed(2) : '';
    console.log(`| ${r.measure} | ${f(r.m, r.unit)} | ${f(r.f, r.unit)} | ${ratio} | ${r.target} | ${r.load} |`);
  }
  console.log('');
  for (const n of [500, 3000]) {
    const m = memory[n];
    console.log(
      `${n} items shown: renderer resident ${median(m.rss).toFixed(0)} MiB, JavaScript heap ${median(m.heap).toFixed(1)} MiB, ${median(m.nodes)} DOM nodes`,
    );
  }
  for (const r of rows.filter((r) => r.values.length > 1))
    console.log(`${r.measure}: runs ${r.values.map((v) => v.toFixed(1)).join(', ')}`);
  console.log(`load average (1 min) at the end: ${load()}`);
} finally {
  await h.close();
}
