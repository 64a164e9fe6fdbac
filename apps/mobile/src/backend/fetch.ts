// The HTTP function the backend client uses. It is the one place where the page learns of its own
// successful writes, and of the backend having ended this sign-in from elsewhere.
import { sameUser, userScope } from '@/session/userScope';

import { signInIdOf } from './token';

export type WriteListener = (method: string, path: string) => void;

export interface BackendFetchHooks {
  /** The current write listener, read at each answer. */
  listener: () => WriteListener | null;
  /** The access token of the session signed in now, or null. */
  currentToken: () => Promise<string | null>;
  /** Starts a local sign-out; not awaited, and its failure is ignored. */
  signOutLocally: () => Promise<unknown>;
}

const REST = '/rest/v1/';

/** What a table or procedure call answers in place of an answer that came after its user's sign-in ended. */
export const ENDED_SIGN_IN = 'session_ended: the sign-in this request was made for has ended';

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

function methodOf(input: RequestInfo | URL, init?: RequestInit): string {
  const method = init?.method ?? (typeof input === 'object' && 'method' in input ? input.method : undefined);
  return (method || 'GET').toUpperCase();
}

/** The bearer token the request carries, or null. */
function bearerOf(input: RequestInfo | URL, init?: RequestInit): string | null {
  let header: string | null;
  try {
    const given = init?.headers ?? (typeof input === 'object' && 'headers' in input ? input.headers : undefined);
    header = new Headers(given).get('authorization');
  } catch {
    return null;
  }
  const match = header?.match(/^Bearer\s+(.+)$/i);
  return match ? match[1] : null;
}

// Tokens of one sign-in: refreshed tokens differ, the sign-in id they carry does not.
function sameSignIn(a: string | null, b: string | null): boolean {
  if (a === null || b === null) return false;
  return (signInIdOf(a) ?? a) === (signInIdOf(b) ?? b);
}

async function bodyText(res: Response): Promise<string> {
  try {
    return await res.clone().text();
  } catch {
    return '';
  }
}

/** Wraps `inner` (the web engine's fetch); the answer reaches the caller unchanged. */
export function backendFetch(inner: typeof fetch, hooks: BackendFetchHooks): typeof fetch {
  return async (input, init) => {
    const begun = userScope();
    const res = await inner(input, init);
    const url = urlOf(input);
    const rest = url.indexOf(REST);
    // The user it was made for is gone: acting on the answer would act on the next user's screens.
    if (rest >= 0 && !sameUser(begun)) throw new Error(ENDED_SIGN_IN);
    if (res.status >= 200 && res.status <= 299 && rest >= 0) {
      const listener = hooks.listener();
      try {
        listener?.(methodOf(input, init), url.slice(rest + REST.length));
      } catch {
        // A listener's failure must not turn a successful request into a failed one.
      }
    }
    if ((res.status === 401 || res.status === 403) && rest >= 0) {
      if ((await bodyText(res)).includes('session_ended')) {
        // Only the sign-in the request was made with has ended, which need not be the one signed in now.
        const ended = bearerOf(input, init);
        void hooks
          .currentToken()
          .then((current) => (sameSignIn(ended, current) ? hooks.signOutLocally() : undefined))
          .catch(() => undefined);
      }
    }
    return res;
  };
}
