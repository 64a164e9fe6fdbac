// The page's build settings. The single source is config/settings.json at the repository root, which the
// native host reads too; Metro bundles it at build time (metro.config.js watches that folder). Nothing else
// in the page reads the file or repeats its values.
import settings from '../../../config/settings.json';

export type PageSettings = {
  /** Origin of the hosted backend (auth, tables, remote procedures). */
  backendUrl: string;
  /** The backend's publishable key, sent with every backend request. */
  backendKey: string;
  /** Origin of the relay service (live socket, alert notices). */
  apiUrl: string;
  /** Origin of the web site (links shown to the user, install commands). */
  siteUrl: string;
};

/** Drops trailing slashes, so that callers can append paths that start with a slash. */
export function trimTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

/** Picks the page's values from the settings record; throws when one is missing or not a non-empty text. */
export function pageSettings(raw: Record<string, unknown>): PageSettings {
  const text = (key: string): string => {
    const value = raw[key];
    if (typeof value !== 'string' || value === '') {
      throw new Error(`config/settings.json: "${key}" must be a non-empty string`);
    }
    return value;
  };
  return {
    backendUrl: trimTrailingSlash(text('backend_url')),
    backendKey: text('backend_publishable_key'),
    apiUrl: trimTrailingSlash(text('relay_url')),
    siteUrl: trimTrailingSlash(text('site_url')),
  };
}

export const { backendUrl, backendKey, apiUrl, siteUrl } = pageSettings(settings);

const DEFAULT_REVIEW_EMAIL = 'review@quorvex.app';

/**
 * The app-store review account's address (`review_email`), trimmed and in lower case; the default address
 * when the key is absent. Throws when the key is present but not a non-empty text.
 */
export function reviewEmailSetting(raw: Record<string, unknown>): string {
  const value = raw.review_email;
  if (value === undefined) return DEFAULT_REVIEW_EMAIL;
  if (typeof value !== 'string' || value.trim() === '') {
    throw new Error('config/settings.json: "review_email" must be a non-empty string');
  }
  return value.trim().toLowerCase();
}

export const reviewEmail = reviewEmailSetting(settings);

const DEFAULT_CLAUDE_WEB_HOST = 'claude.ai';

/**
 * The host of Claude Code's web session links (`claude_web_host`), in lower case; the default host when
 * the key is absent. Throws when the key is present but not a bare host name.
 */
export function claudeWebHostSetting(raw: Record<string, unknown>): string {
  const value = raw.claude_web_host;
  if (value === undefined) return DEFAULT_CLAUDE_WEB_HOST;
  if (typeof value !== 'string' || !/^[A-Za-z0-9.-]+$/.test(value)) {
    throw new Error('config/settings.json: "claude_web_host" must be a host name');
  }
  return value.toLowerCase();
}

export const claudeWebHost = claudeWebHostSetting(settings);
