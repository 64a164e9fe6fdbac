// A bound in time on every request of the backend client. A request the backend never answers would hold
// its caller for good: a spinner up, and the saves queued behind it never sent.

/** How long a request, its answer's body included, may take. */
export const REQUEST_MS = 30_000;

/** The failure of a request that ran out of time; "timed out" words it as a lost connection. */
function timedOut(ms: number): Error {
  // Named like an abort, which is what it is: the client then fails the request instead of retrying it.
  const failure = new Error(`The request timed out after ${ms / 1000} s.`);
  failure.name = 'AbortError';
  return failure;
}

/** Wraps `inner` (the web engine's fetch): a request not done within `ms` is aborted and fails. */
export function boundedFetch(inner: typeof fetch, ms: number = REQUEST_MS): typeof fetch {
  return (input, init) => {
    const controller = new AbortController();
    const given = init?.signal ?? (typeof input === 'object' && 'signal' in input ? input.signal : undefined);
    if (given?.aborted) controller.abort(given.reason);
    else given?.addEventListener('abort', () => controller.abort(given.reason), { once: true });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const expired = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const failure = timedOut(ms);
        controller.abort(failure);
        reject(failure);
      }, ms);
    });
    const request = inner(input, { ...init, signal: controller.signal });
    return Promise.race([request, expired]).then(
      (res) => {
        // The bound holds until the body has arrived, which a copy read here tells.
        const stop = () => clearTimeout(timer);
        try {
          res.clone().arrayBuffer().then(stop, stop);
        } catch {
          stop();
        }
        return res;
      },
      (failure: unknown) => {
        clearTimeout(timer);
        throw failure;
      },
    );
  };
}
