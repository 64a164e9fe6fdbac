// The page's web export for the page tests: the one QUORVEX_E2E_DIST names (run.mjs builds it once for
// all test files), else a fresh export in a temporary folder that the caller removes when `own`.
import { execFile } from 'node:child_process';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const APP_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export async function buildPage() {
  if (process.env.QUORVEX_E2E_DIST) return { dir: resolve(process.env.QUORVEX_E2E_DIST), own: false };
  const out = await mkdtemp(join(tmpdir(), 'quorvex-e2e-dist-'));
  await promisify(execFile)('npx', ['expo', 'export', '--platform', 'web', '--clear', '--output-dir', out], {
    cwd: APP_DIR,
    env: { ...process.env, EXPO_OFFLINE: '1', EXPO_NO_TELEMETRY: '1', CI: '1' },
    maxBuffer: 64 * 1024 * 1024,
  });
  return { dir: out, own: true };
}
