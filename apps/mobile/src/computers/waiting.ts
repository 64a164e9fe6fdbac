// The new-session screen's wait for the computer's answer to a sent prompt.
export const WAIT_LIMIT_S = 120;
export const POLL_LIVE_MS = 6000;
export const POLL_OFFLINE_MS = 2000;

export type Sent = {
  id: string;
  name: string;
  link: string | null;
  error: string | null;
  waited: number;
};

export const isWaiting = (s: Sent | null): s is Sent => s !== null && !s.link && !s.error && s.waited < WAIT_LIMIT_S;

/** At once after a `prompts` notice; otherwise 6 s while the live socket is up, 2 s without it. */
export function pollDelay(tickChanged: boolean, liveUp: boolean): number {
  if (tickChanged) return 0;
  return liveUp ? POLL_LIVE_MS : POLL_OFFLINE_MS;
}

export type SentStatus =
  { tone: 'info'; text: string; link: string } | { tone: 'error' | 'info'; text: string; link: null };

export function sentStatus(s: Sent): SentStatus {
  if (s.link) return { tone: 'info', text: `Started on ${s.name}.`, link: s.link };
  if (s.error) return { tone: 'error', text: s.error, link: null };
  if (s.waited >= WAIT_LIMIT_S) {
    return {
      tone: 'error',
      text: `${s.name} hasn’t started it. Is it awake, with quorvex watch running? A prompt it doesn’t pick up within 10 minutes is dropped.`,
      link: null,
    };
  }
  return { tone: 'info', text: `Starting on ${s.name}…`, link: null };
}

export const NO_PROMPT_COMPUTER = [
  'None of your computers takes prompts yet. It’s off unless you turn it on, on the computer itself:',
  '',
  'quorvex config set remote-prompts on',
  'quorvex config add remote-folder ~/code/my-app',
  '',
  'Sessions start in Claude Code with Remote Control on, so you can follow them in the Claude app.',
].join('\n');
