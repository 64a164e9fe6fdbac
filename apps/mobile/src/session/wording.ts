// The texts of a sign-in's row and of the confirmation that ends it, and what the sign-in screen tells
// about the sign-in that ended.
import { relativeTime } from '@/time';
import type { SignIn } from './signIns';

export const SIGNED_OUT_ELSEWHERE = 'You were signed out on another device, or your sign-in expired.';
export const SIGNED_OUT_WITH_DRAFT = `${SIGNED_OUT_ELSEWHERE} Sign in again to get back what you were typing.`;
export const BACKEND_NOT_TOLD =
  'Signed out here, but Quorvex couldn’t be reached, so this sign-in may still be listed on your other devices.';
export const NOT_KEPT =
  'Your sign-in can’t be kept on this computer right now, so you’ll need to sign in again the next time Quorvex starts.';

const SYSTEM_LABELS: ReadonlyMap<string, string> = new Map([
  ['darwin', 'macOS'],
  ['macos', 'macOS'],
  ['windows', 'Windows'],
  ['linux', 'Linux'],
]);

const SYSTEMS: readonly [readonly string[], string][] = [
  [['iPhone'], 'iPhone'],
  [['iPad'], 'iPad'],
  [['Android'], 'Android'],
  [['Macintosh', 'Mac OS X'], 'macOS'],
  [['Windows'], 'Windows'],
  [['Linux', 'X11', 'CrOS'], 'Linux'],
];

// Edge and Opera also name Chrome, and Chrome also names Safari, so the order matters.
const BROWSERS: readonly [readonly string[], string][] = [
  [['Edg/', 'Edge/', 'EdgA/', 'EdgiOS/'], 'Edge'],
  [['OPR/'], 'Opera'],
  [['Firefox/', 'FxiOS/'], 'Firefox'],
  [['Chrome/', 'CriOS/'], 'Chrome'],
  [['Safari/'], 'Safari'],
];

const firstMatch = (ua: string, table: readonly [readonly string[], string][]) =>
  table.find(([marks]) => marks.some((m) => ua.includes(m)))?.[1] ?? null;

const set = (text: string | null | undefined): text is string => typeof text === 'string' && text !== '';

/** A short description of a user-agent text ("Chrome on Windows"), or null. */
export function describeUserAgent(ua: string): string | null {
  // The phone app's own HTTP clients.
  if ((ua.includes('CFNetwork') || ua.includes('Darwin/')) && !ua.includes('Mozilla')) return 'iPhone';
  if (ua.toLowerCase().includes('okhttp')) return 'Android phone';
  const system = firstMatch(ua, SYSTEMS);
  const browser = firstMatch(ua, BROWSERS);
  if (browser && system) return `${browser} on ${system}`;
  if (browser) return browser;
  if (system) return `A browser on ${system}`;
  return null;
}

export function signInTitle(s: SignIn): string {
  if (set(s.machine_name)) return s.machine_name;
  if (s.kind === 'web' || s.kind === null) {
    if (s.kind === 'web' && set(s.name)) return s.name;
    return describeUserAgent(s.user_agent ?? '') ?? 'Unknown device';
  }
  if (set(s.name)) return s.name;
  if (s.kind === 'desktop') return 'A computer';
  return s.kind === 'ios' ? 'iPhone' : 'Android phone';
}

function olderPhoneApp(ua: string): boolean {
  const lower = ua.toLowerCase();
  return (lower.includes('cfnetwork') || lower.includes('okhttp')) && !ua.includes('Mozilla');
}

export function signInDetail(s: SignIn, now: Date = new Date()): string {
  const parts: string[] = [];
  const system = s.os ? SYSTEM_LABELS.get(s.os) : undefined;
  if (s.kind === 'desktop') {
    parts.push(system ? `${system} app` : 'Desktop app', s.machine_id ? 'also in Computers' : 'not in Computers');
  } else if (s.kind === 'ios' || s.kind === 'android') {
    parts.push(s.kind === 'ios' ? 'iPhone app' : 'Android app', s.gets_alerts ? 'gets alerts' : 'no notifications');
  } else if (s.kind === 'web') {
    parts.push('Browser');
  } else {
    parts.push(olderPhoneApp(s.user_agent ?? '') ? 'Phone app, older version' : 'Browser or older app');
  }
  parts.push(s.current ? 'this one' : relativeTime(s.last_active_at, now));
  return parts.join(' · ');
}

/** "Signed in 3 Mar 2025 from 203.0.113.7." in the page's locale. */
export function signInOrigin(s: SignIn): string {
  const date = new Date(s.signed_in_at).toLocaleDateString(undefined, {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
  });
  return `Signed in ${date}${set(s.ip) ? ` from ${s.ip}` : ''}.`;
}
