// Where the stand-ins listen and how they behave: the project's build settings (config/settings.json)
// give the addresses and the publishable key; environment variables and options adjust the rest.
import { readFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { isAbsolute, join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const PACKAGE_DIR = resolve(here, '..');
export const DEFAULT_SETTINGS_FILE = resolve(PACKAGE_DIR, '../../config/settings.json');

/** Reads the build settings (QUORVEX_SETTINGS names another file). */
export function readSettings(file = process.env.QUORVEX_SETTINGS || DEFAULT_SETTINGS_FILE) {
  const settings = JSON.parse(readFileSync(file, 'utf8'));
  for (const key of ['backend_url', 'relay_url', 'site_url', 'backend_publishable_key', 'app_origin']) {
    if (typeof settings[key] !== 'string' || !settings[key]) throw new Error(`${file}: "${key}" is missing`);
  }
  return settings;
}

/** The port of a settings URL (its default port when none is written). */
export function portOf(url) {
  const u = new URL(url);
  return Number(u.port || (u.protocol === 'https:' ? 443 : 80));
}

/**
 * The folder for the database and the generated secret: this user's own state folder, never a shared
 * temporary one. A relative XDG_STATE_HOME is ignored, as the base-directory convention says.
 */
export function defaultStateDir(env = process.env) {
  if (env.QUORVEX_STANDINS_STATE) return env.QUORVEX_STANDINS_STATE;
  const xdg = env.XDG_STATE_HOME;
  return join(xdg && isAbsolute(xdg) ? xdg : join(homedir(), '.local', 'state'), 'quorvex-standins');
}

const envNumber = (name) => (process.env[name] ? Number(process.env[name]) : undefined);

/**
 * Full options for startStandins from partial ones: settings, ports (0 = any free port), database
 * file (':memory:' for none), token and code lifetimes in seconds, the review account, extra origins,
 * the version of a signed update the site offers (null: none).
 */
export function resolveOptions(options = {}) {
  const settings = options.settings || readSettings(options.settingsFile);
  const pick = (value, env, fallback) => (value !== undefined ? value : env !== undefined ? env : fallback);
  return {
    settings,
    backendPort: pick(options.backendPort, undefined, portOf(settings.backend_url)),
    relayPort: pick(options.relayPort, undefined, portOf(settings.relay_url)),
    sitePort: pick(options.sitePort, undefined, portOf(settings.site_url)),
    dbFile: options.dbFile ?? ':memory:',
    stateDir: options.stateDir ?? null,
    jwtSecret: options.jwtSecret || process.env.QUORVEX_STANDINS_JWT_SECRET || null,
    tokenTtl: pick(options.tokenTtl, envNumber('QUORVEX_STANDINS_TOKEN_TTL'), 3600),
    otpTtl: pick(options.otpTtl, envNumber('QUORVEX_STANDINS_OTP_TTL'), 600),
    otpInterval: pick(options.otpInterval, envNumber('QUORVEX_STANDINS_OTP_INTERVAL'), 60),
    reviewEmail: (
      options.reviewEmail ||
      process.env.QUORVEX_REVIEW_EMAIL ||
      settings.review_email ||
      'review@quorvex.app'
    )
      .trim()
      .toLowerCase(),
    reviewPassword: options.reviewPassword || process.env.QUORVEX_REVIEW_PASSWORD || null,
    extraOrigins: options.extraOrigins || [],
    dlDir: options.dlDir ?? null,
    offerUpdate: options.offerUpdate ?? null,
    log: options.log || ((line) => console.log(`[standins] ${line}`)),
  };
}
