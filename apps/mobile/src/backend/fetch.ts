// The HTTP function the backend client uses. It is the one place where the page learns of its own
// successful writes, and of the backend having ended this sign-in from elsewhere.

export type WriteListener = (method: string, path: string) => void;

export interface BackendFetchHooks {
  /** The current write listener, read at each answer. */
  listener: () => WriteListener | null;
  /** Starts a local sign-out; not awaited, and its failure is ignored. */
  signOutLocally: () => Promise<unknown>;
}

const REST = '/rest/v1/';

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

function methodOf(input: RequestInfo | URL, init?: RequestInit): string {
  const method = init?.method ?? (typeof input === 'object' && 'method' in input ? input.method : undefined);
  return (method || 'GET').toUpperCase();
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
    const res = await inner(input, init);
    const url = urlOf(input);
    const rest = url.indexOf(REST);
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
        hooks.signOutLocally().catch(() => undefined);
      }
    }
    return res;
  };
}
