// The inner part of ipc_bench.sh (which provides the X server, the session bus, the tray watcher
// and WebKitWebDriver): drives sequential page calls in the program (started by the driver with
// --automation) and in the bare window (ipc_bare.cpp), hidden and visible, alternating the order
// of the subjects from round to round, and prints median and p99 of the round trips with their
// ratios. Times between answers come from ipc_reply_clock.cpp, preloaded into both processes.
// Usage: node ipc_bench.mjs <driver url> <program> <bare window> <x_probe> <folder> <rounds> <calls>
import { spawn, execFileSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readdirSync, readFileSync, readSync } from 'node:fs';
import { createInterface } from 'node:readline';

const [driver, program, bareProgram, xProbe, folder, roundsText, callsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const calls = Number(callsText);
const warmup = 200;
const body = readFileSync(new URL('./ipc_bench_page.js', import.meta.url), 'utf8');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ')[0];

// ---- answer times ------------------------------------------------------------------------------

function readTimes(path, from, to) {
  if (!existsSync(path)) return { count: 0 };  // made at the first answer
  const fd = openSync(path, 'r');
  try {
    const header = Buffer.alloc(8);
    readSync(fd, header, 0, 8, 0);
    const count = Number(header.readBigUInt64LE(0));
    if (to === undefined) return { count };
    const buffer = Buffer.alloc((to - from) * 8);
    readSync(fd, buffer, 0, buffer.length, 8 + from * 8);
    const times = [];
    for (let i = 0; i < to - from; i++) times.push(Number(buffer.readBigUInt64LE(i * 8)));
    return { count, times };
  } finally {
    closeSync(fd);
  }
}
const answerCount = (path) => readTimes(path).count;

// ---- processor time, summed over the threads of a process (ns) ---------------------------------

function cpuTime(pid) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    } catch (_) {}  // a thread that ended meanwhile
  }
  return total;
}
// The program or window process and its web process.
function processes(pid) {
  const web = execFileSync('pgrep', ['-P', String(pid), '-x', 'WebKitWebProces'], { encoding: 'utf8' }).trim();
  return { ui: pid, web: Number(web.split('\n')[0]) };
}
const cpuNow = (p) => ({ ui: cpuTime(p.ui), web: cpuTime(p.web) });

// ---- the two subjects --------------------------------------------------------------------------

async function webdriver(method, path, payload) {
  const response = await fetch(`${driver}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: payload === undefined ? undefined : JSON.stringify(payload),
    signal: AbortSignal.timeout(180_000),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error} ${answer.value?.message ?? ''}`);
  return answer.value;
}

async function startProgram() {
  const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } };
  const { sessionId } = await webdriver('POST', '/session', { capabilities });
  await webdriver('POST', `/session/${sessionId}/timeouts`, { script: 170_000 });
  const run = (script) => webdriver('POST', `/session/${sessionId}/execute/sync`, { script, args: [] });
  for (let i = 0; ; i++) {
    if (await run('return typeof window.__HOST__ === "object" && document.readyState === "complete"')) break;
    if (i > 300) throw new Error('the program page did not load');
    await sleep(100);
  }
  // The driver's own child: other copies of the program may run on this machine.
  const pid = Number(execFileSync('pgrep', ['-n', '-P', process.env.QUORVEX_BENCH_DRIVER_PID, '-x',
    program.split('/').pop().slice(0, 15)], { encoding: 'utf8' }));
  return {
    run,
    end: () => webdriver('DELETE', `/session/${sessionId}`),
    clock: `${folder}/quorvex.clock`,
    processes: processes(pid),
  };
}

async function startBare() {
  const clock = `${folder}/bare.clock`;
  const child = spawn(bareProgram, [], {
    env: { ...process.env, LD_PRELOAD: process.env.QUORVEX_BENCH_CLOCK_LIB, QUORVEX_BENCH_REPLY_LOG: clock },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => (await lines.next()).value;
  if ((await next()) !== 'ready') throw new Error('the bare window did not load its page');
  return {
    run: async (script, visible) => {
      child.stdin.write(JSON.stringify({ visible, body: script }) + '\n');
      return next();
    },
    end: () => child.stdin.end(),
    clock,
    processes: processes(child.pid),
  };
}

// The program's window: hidden by its close button (as a user does), shown from the tray.
function setProgramVisible(visible) {
  if (visible) {
    const items = execFileSync('gdbus', ['call', '--session', '--dest', 'org.kde.StatusNotifierWatcher',
      '--object-path', '/StatusNotifierWatcher', '--method', 'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems'], { encoding: 'utf8' });
    const service = items.match(/org\.kde\.StatusNotifierItem-[0-9]+-[0-9]+/g).pop();
    execFileSync('gdbus', ['call', '--session', '--dest', service, '--object-path', '/StatusNotifierItem',
      '--method', 'org.kde.StatusNotifierItem.Activate', '10', '10']);
    return;
  }
  let ids = '';
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quorvex$'], { encoding: 'utf8' });
  } catch (_) {}
  for (const id of ids.split('\n').filter(Boolean)) execFileSync(xProbe, ['close', id]);
}

// ---- one run -----------------------------------------------------------------------------------

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];

// One run: the calls of `cycle` in turn, in blocks of `block`, `calls` of each. The time from one
// answer to the next is a whole round trip as the page sees it: the page's handling of the first
// answer, then the second call. So only times between two calls of one kind are kept, and each
// kind's round trips come out of the same stretch of time.
const block = 10;
async function measure(subject, visible, cycle) {
  const config = { visible, cycle, calls, warmup, block };
  const made = (calls + warmup) * cycle.length;
  const before = answerCount(subject.clock);
  const loadBefore = load();
  const cpuBefore = cpuNow(subject.processes);
  const text = await subject.run(`const CONFIG = ${JSON.stringify(config)};\n${body}`, visible);
  const result = JSON.parse(text);
  if (result.error) throw new Error(result.error);
  const cpuAfter = cpuNow(subject.processes);
  const after = answerCount(subject.clock);
  const perCall = (key) => (cpuAfter[key] - cpuBefore[key]) / made / 1000;
  const measured = calls * cycle.length;
  const { times } = readTimes(subject.clock, after - measured - 1, after);
  const gaps = cycle.map(() => []);
  const kind = (call) => Math.floor(call / block) % cycle.length;
  // times[0] answered the last call before the run; times[i] answered call i - 1 of the run.
  for (let i = 2; i < times.length; i++) {
    if (kind(i - 1) === kind(i - 2)) gaps[kind(i - 1)].push((times[i] - times[i - 1]) / 1000);
  }
  const shared = {
    pageMean: (result.total * 1000) / measured,
    cpuUi: perCall('ui'),
    cpuWeb: perCall('web'),
    stray: after - before - made,
    visibility: result.visibility,
    load: `${loadBefore}-${load()}`,
  };
  return gaps.map((g, k) => {
    g.sort((a, b) => a - b);
    return { ...shared, median: quantile(g, 0.5), p99: quantile(g, 0.99), first: result.first[k] };
  });
}

// ---- the rounds --------------------------------------------------------------------------------

const floorCall = { bare: true, name: 'set_open_count', args: { count: 3 } };
const floorRejected = { bare: true, reject: true, name: 'not_a_command', args: {} };
const known = { bare: false, name: 'set_open_count', args: { count: 3 } };
const unknown = { bare: false, name: 'not_a_command', args: {} };
// The bare window's handler is the floor of a page call in a WebKitGTK process; the same handler
// inside the program (added by the preloaded library) is the floor in the same page, window and
// automation state, its calls taking turns with the program's own, so the ratio to it is what the
// call path itself adds. A refused call costs the page a rejection that an answered one does not:
// the same bare handler, its promise rejected in the page, is the floor of the unknown command.
const subjects = [
  { key: 'bare', label: 'bare window' },
  { key: 'floor', label: 'bare in program' },
  { key: 'floorRejected', label: 'bare, rejected' },
  { key: 'known', label: 'set_open_count' },
  { key: 'unknown', label: 'unknown command' },
];

const bare = await startBare();
const quorvex = await startProgram();
await sleep(2000);
let programVisible = true;
const results = {};
const note = (round, visible, subject, r) => {
  (results[`${visible ? 'visible' : 'hidden'} ${subject.key}`] ??= []).push(r);
  console.log(
    `round ${round} ${visible ? 'visible' : 'hidden '} ${subject.label.padEnd(16)} median ${r.median.toFixed(1).padStart(6)} µs` +
      `  p99 ${r.p99.toFixed(1).padStart(7)} µs  page mean ${r.pageMean.toFixed(0).padStart(4)} µs` +
      `  processor a call: window ${r.cpuUi.toFixed(1)} µs, web ${r.cpuWeb.toFixed(1)} µs  load ${r.load}` +
      (r.stray ? `  (${r.stray} other answers)` : '') + `  first call ${r.first}`,
  );
};
try {
  for (let round = 1; round <= rounds; round++) {
    for (const visible of round % 2 ? [false, true] : [true, false]) {
      const runs = [
        async () => note(round, visible, subjects[0], (await measure(bare, visible, [floorCall]))[0]),
        async () => {
          if (programVisible !== visible) setProgramVisible(visible);
          programVisible = visible;
          const inProgram = await measure(quorvex, visible, [floorCall, floorRejected, known, unknown]);
          inProgram.forEach((r, k) => note(round, visible, subjects[k + 1], r));
        },
      ];
      if (round % 2 === 0) runs.reverse();
      for (const run of runs) await run();
    }
  }
} finally {
  bare.end();
  await quorvex.end().catch(() => {});
}

const middle = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
console.log(
  `\nmedians over ${rounds} rounds of ${calls} sequential calls (µs; ratios to the bare window's handler` +
    ` and to the same handler in the program)`,
);
for (const visibility of ['hidden', 'visible']) {
  const of = (key, field) => middle(results[`${visibility} ${key}`].map((r) => r[field]));
  const ratios = (field, value) =>
    `(${(value / of('bare', field)).toFixed(2)}, ${(value / of('floor', field)).toFixed(2)})`;
  for (const subject of subjects) {
    const median = of(subject.key, 'median');
    const p99 = of(subject.key, 'p99');
    console.log(
      `${visibility.padEnd(8)}${subject.label.padEnd(17)}median ${median.toFixed(1).padStart(6)} ${ratios('median', median)}` +
        `   p99 ${p99.toFixed(1).padStart(7)} ${ratios('p99', p99)}` +
        `   processor a call: window ${of(subject.key, 'cpuUi').toFixed(1)}, web ${of(subject.key, 'cpuWeb').toFixed(1)}`,
    );
  }
  // Calls that took turns in one run: the ratio within each run, its median over the rounds.
  const paired = (over, under, field) =>
    middle(results[`${visibility} ${over}`].map((r, i) => r[field] / results[`${visibility} ${under}`][i][field]));
  const pair = (over, under) =>
    `median ${paired(over, under, 'median').toFixed(2)}, p99 ${paired(over, under, 'p99').toFixed(2)}`;
  console.log(
    `${visibility.padEnd(8)}within a run: set_open_count / bare in program ${pair('known', 'floor')};` +
      ` unknown / bare in program ${pair('unknown', 'floor')}; unknown / set_open_count ${pair('unknown', 'known')}`,
  );
  console.log(
    `${visibility.padEnd(8)}within a run: bare, rejected / bare in program ${pair('floorRejected', 'floor')};` +
      ` unknown / bare, rejected ${pair('unknown', 'floorRejected')}`,
  );
}
