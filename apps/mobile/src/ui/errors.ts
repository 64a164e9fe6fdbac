// Friendly wording of load and save failures. Patterns are matched anywhere in a message, case ignored;
// a number must stand alone (no letter, digit or underscore joined to it) so 4290 is not a rate limit.
// An expired token, or none sent, while the page is signed in means the token could not be renewed: the
// backend is having trouble (a sign-in that ended signs the page out, and the sign-in screen says so).

export type KnownError = { patterns: readonly (string | RegExp)[]; text: string };

const alone = (number: string) => new RegExp(`(?<![\\p{L}\\p{Nd}_])${number}(?![\\p{L}\\p{Nd}_])`, 'u');

export const KNOWN_ERRORS: readonly KnownError[] = [
  {
    patterns: [
      'fetch failed',
      'network request failed',
      'failed to fetch',
      'unknownhost',
      'unable to resolve host',
      'no address associated',
      'connectexception',
      'failed to connect',
      'sockettimeout',
      /timed? ?out/i,
      'econn',
      'enotfound',
      'nsurlerrordomain',
      'internet connection appears to be offline',
      'AuthRetryableFetchError',
    ],
    text: 'No internet connection. Check Wi-Fi or mobile data, then try again.',
  },
  {
    patterns: [
      'rate limit',
      'too many requests',
      alone('429'),
      'you can only request this after',
      'over_email_send_rate_limit',
    ],
    text: 'Too many tries. Wait a minute, then try again.',
  },
  {
    patterns: ['invalid jwt', 'refresh token', /session (not found|missing)/i, 'session_ended'],
    text: 'You were signed out. Sign in again.',
  },
  {
    patterns: [
      alone('5\\d\\d'),
      'internal server error',
      'service unavailable',
      'bad gateway',
      'upstream',
      'jwt expired',
      'not_authenticated',
    ],
    text: 'Quorvex is having trouble right now. Try again in a minute.',
  },
];

function matches(message: string, pattern: string | RegExp): boolean {
  return typeof pattern === 'string' ? message.toLowerCase().includes(pattern.toLowerCase()) : pattern.test(message);
}

/** The friendly text of the first entry the message matches, or null. */
export function knownError(message: string | null | undefined): string | null {
  const text = String(message ?? '');
  return KNOWN_ERRORS.find((entry) => entry.patterns.some((p) => matches(text, p)))?.text ?? null;
}

/** "<prefix>. <friendly text>" for a known failure, else "<prefix>: <message>". */
export function errorText(prefix: string, message: string | null | undefined): string {
  const known = knownError(message);
  return known ? `${prefix}. ${known}` : `${prefix}: ${String(message ?? '')}`;
}
