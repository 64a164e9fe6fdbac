// The approve screen's texts: the waiting computer's description and the approval error table.
import type { DeviceCodeInfo } from '@/backend';
import { errorText } from '@/ui';

const PLATFORM_WORDS: ReadonlyMap<string, string> = new Map([
  ['darwin', 'Mac'],
  ['windows', 'Windows PC'],
  ['linux', 'Linux computer'],
]);

export const platformWord = (platform: string | null | undefined): string =>
  PLATFORM_WORDS.get(platform ?? '') ?? 'Computer';

/** "just now" under a minute, else the whole minutes (halves up) and "minute(s) ago". */
export function ageText(ageSeconds: number): string {
  if (ageSeconds < 60) return 'just now';
  const n = Math.floor(ageSeconds / 60 + 0.5);
  return `${n} minute${n === 1 ? '' : 's'} ago`;
}

export function deviceTitle(info: DeviceCodeInfo): string {
  const word = platformWord(info.platform);
  return info.hostname ? `${word} calling itself “${info.hostname}”` : word;
}

export function deviceLine(info: DeviceCodeInfo): string {
  const from = info.requested_from ? ` from ${info.requested_from}` : '';
  return `Asked ${ageText(info.age_s)}${from}. The name is whatever that computer says it is.`;
}

export const TOO_MANY_ATTEMPTS = 'Too many wrong codes. Wait ten minutes, then try again.';
export const NO_WAITING_COMPUTER =
  'No computer is waiting with that code. Check it against the terminal, or run `quorvex login` again.';

// Anything else, a missing or expired token among it, is worded as on every other screen: the page is still
// signed in then, so the backend is in trouble.
const APPROVE_ERRORS: ReadonlyMap<string, string> = new Map([
  [
    'invalid_or_expired_code',
    "That code doesn't match a waiting computer, or it expired. Run `quorvex login` again and enter the new code.",
  ],
  ['too_many_attempts', TOO_MANY_ATTEMPTS],
]);

export const approveErrorText = (message: string): string =>
  APPROVE_ERRORS.get(message) ?? errorText("Couldn't approve", message);
