// Refreshing a focused screen on live notices, with polling as the fallback while the socket is down.
import { LIVE_FALLBACK_MS } from './relay';

export interface PollDeps {
  subscribeLive: (kinds: readonly string[], callback: () => void) => () => void;
  isLiveUp: () => boolean;
  now: () => number;
  pageVisible: () => boolean;
}

/** Starts refreshing for a screen that has just gained the focus; answers the function that stops it. */
export function startLivePoll(
  refresh: () => void,
  intervalMs: number,
  enabled: boolean,
  kinds: readonly string[],
  deps: PollDeps,
): () => void {
  // The screen loads on focus itself, so gaining the focus counts as a refresh.
  let last = deps.now();
  if (!enabled) return () => {};
  const unsubscribe = deps.subscribeLive(kinds, () => {
    last = deps.now();
    refresh();
  });
  const timer = setInterval(() => {
    if (!deps.pageVisible()) return;
    if (deps.isLiveUp() && deps.now() - last < LIVE_FALLBACK_MS) return;
    last = deps.now();
    refresh();
  }, intervalMs);
  return () => {
    unsubscribe();
    clearInterval(timer);
  };
}
