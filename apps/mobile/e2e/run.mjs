// Runs the page test files (all of e2e/, or the ones named) against one web export, built here once.
import { spawn } from 'node:child_process';
import { rm } from 'node:fs/promises';

import { APP_DIR, buildPage } from './build.mjs';

const files = process.argv.slice(2);
const dist = await buildPage();
const child = spawn(process.execPath, ['--test', '--test-concurrency=1', ...(files.length ? files : ['e2e/'])], {
  cwd: APP_DIR,
  env: { ...process.env, QUORVEX_E2E_DIST: dist.dir },
  stdio: 'inherit',
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => child.kill(signal));
const code = await new Promise((done) => child.on('exit', (status, signal) => done(status ?? (signal ? 1 : 0))));
if (dist.own) await rm(dist.dir, { recursive: true, force: true });
process.exit(code);
