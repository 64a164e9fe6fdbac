// A signed update for the site's feed: a small stand-in installer signed by the real minisign
// tool with the development update key, whose public half is the default build's update key.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PACKAGE_DIR } from './config.js';

export const DEV_UPDATE_KEY = resolve(PACKAGE_DIR, '../../apps/desktop/tests/fixtures/dev-update.key');

/**
 * Makes the installer and its signature. Answers { version, fileName, bytes, signature } with the
 * signature as base64 of minisign's signature file, the form the feed carries.
 */
export function makeSignedUpdate({ version = '0.2.40', keyFile = DEV_UPDATE_KEY } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvex-update-'));
  try {
    const fileName = `Quorvex_${version}_x64-setup.exe`;
    // "MZ" makes it read as an installer program; it installs nothing.
    const bytes = Buffer.from(`MZ stand-in installer for Quorvex ${version}\n`);
    const file = join(dir, fileName);
    writeFileSync(file, bytes);
    try {
      execFileSync(
        'minisign',
        ['-S', '-s', keyFile, '-m', file, '-t', `timestamp:${Math.floor(Date.now() / 1000)}\tversion:${version}`],
        { stdio: ['ignore', 'ignore', 'pipe'] },
      );
    } catch (error) {
      throw new Error(`cannot sign the update with minisign (scripts/install-deps.sh installs it): ${error.message}`, {
        cause: error,
      });
    }
    const signature = readFileSync(`${file}.minisig`).toString('base64');
    return { version, fileName, bytes, signature };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The feed record that offers `update`, its download on the site that answered `host`. */
export function feedRecord(update, host) {
  return {
    version: update.version,
    notes: `Quorvex ${update.version} from the local site stand-in.`,
    pub_date: new Date().toISOString(),
    url: `http://${host}/dl/${update.fileName}`,
    signature: update.signature,
  };
}
