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

async function measure(subject, visible, name, args, bare) {
  const config = { visible, name, args, calls, warmup, bare };
  const before = answerCount(subject.clock);
  const loadBefore = load();
  const cpuBefore = cpuNow(subject.processes);
  const text = await subject.run(`const CONFIG = ${JSON.stringify(config)};\n${body}`, visible);
  const result = JSON.parse(text);
  if (result.error) throw new Error(result.error);
  const cpuAfter = cpuNow(subject.processes);
  const after = answerCount(subject.clock);
  const perCall = (key) => (cpuAfter[key] - cpuBefore[key]) / (calls + warmup) / 1000;
  const { times } = readTimes(subject.clock, after - calls - 1, after);
  const gaps = [];
  for (let i = 1; i < times.length; i++) gaps.push((times[i] - times[i - 1]) / 1000);
  gaps.sort((a, b) => a - b);
  return {
    median: quantile(gaps, 0.5),
    p99: quantile(gaps, 0.99),
    pageMean: (result.total * 1000) / calls,
    cpuUi: perCall('ui'),
    cpuWeb: perCall('web'),
    stray: after - before - calls - warmup,
    first: result.first,
    visibility: result.visibility,
    load: `${loadBefore}-${load()}`,
  };
}

// ---- the rounds --------------------------------------------------------------------------------

const known = { name: 'set_open_count', args: { count: 3 } };
const unknown = { name: 'not_a_command', args: {} };
const subjects = [
  { key: 'bare', label: 'bare handler' },
  { key: 'known', label: 'set_open_count' },
  { key: 'unknown', label: 'unknown command' },
];

const bare = await startBare();
const quorvex = await startProgram();
await sleep(2000);
let programVisible = true;
const results = {};
try {
  for (let round = 1; round <= rounds; round++) {
    for (const visible of round % 2 ? [false, true] : [true, false]) {
      const shift = round % subjects.length;
      for (const subject of [...subjects.slice(shift), ...subjects.slice(0, shift)]) {
        let r;
        if (subject.key === 'bare') {
          r = await measure(bare, visible, known.name, known.args, true);
        } else {
          if (programVisible !== visible) setProgramVisible(visible);
          programVisible = visible;
          const call = subject.key === 'known' ? known : unknown;
          r = await measure(quorvex, visible, call.name, call.args, false);
        }
        const key = `${visible ? 'visible' : 'hidden'} ${subject.key}`;
        (results[key] ??= []).push(r);
        console.log(
          `round ${round} ${visible ? 'visible' : 'hidden '} ${subject.label.padEnd(16)} median ${r.median.toFixed(1).padStart(6)} µs` +
            `  p99 ${r.p99.toFixed(1).padStart(7)} µs  page mean ${r.pageMean.toFixed(0).padStart(4)} µs` +
            `  processor a call: window ${r.cpuUi.toFixed(1)} µs, web ${r.cpuWeb.toFixed(1)} µs  load ${r.load}` +
            (r.stray ? `  (${r.stray} other answers)` : '') + `  first call ${r.first}`,
        );
      }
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
console.log(`\nmedians over ${rounds} rounds of ${calls} sequential calls (µs; ratio to the bare handler)`);
for (const visibility of ['hidden', 'visible']) {
  const floor = results[`${visibility} bare`];
  const floorMedian = middle(floor.map((r) => r.median));
  const floorP99 = middle(floor.map((r) => r.p99));
  for (const subject of subjects) {
    const runs = results[`${visibility} ${subject.key}`];
    const median = middle(runs.map((r) => r.median));
    const p99 = middle(runs.map((r) => r.p99));
    const ui = middle(runs.map((r) => r.cpuUi));
    const web = middle(runs.map((r) => r.cpuWeb));
    console.log(
      `${visibility.padEnd(8)}${subject.label.padEnd(17)}median ${median.toFixed(1).padStart(6)} (${(median / floorMedian).toFixed(2)})` +
        `   p99 ${p99.toFixed(1).padStart(7)} (${(p99 / floorP99).toFixed(2)})` +
        `   processor a call: window ${ui.toFixed(1)}, web ${web.toFixed(1)}`,
    );
  }
  const k = results[`${visibility} known`], u = results[`${visibility} unknown`];
  console.log(`${visibility.padEnd(8)}unknown / set_open_count: median ${(middle(u.map((r) => r.median)) / middle(k.map((r) => r.median))).toFixed(2)}`);
}
