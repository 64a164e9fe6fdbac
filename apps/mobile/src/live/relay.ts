// The live socket to the relay: held while any screen subscribes, re-opened with a growing jittered
// delay, and the page's own writes announced to the user's other devices in 400 ms batches.
import { writeChanges } from './changes';

export const LIVE_FALLBACK_MS = 300000;
export const LIVE_PING_MS = 45000;
export const LIVE_RETRY_MIN_MS = 2000;
export const LIVE_RETRY_MAX_MS = 300000;
export const LIVE_HEALTHY_MS = 60000;
export const LIVE_DEBOUNCE_MS = 400;

export const LIVE_PROTOCOL = 'quorvex';

/** The relay's base address with ws/wss for http/https, trailing slashes dropped, then "/v1/live". */
export function liveSocketUrl(apiUrl: string): string {
  return `${apiUrl.replace(/^http/, 'ws').replace(/\/+$/, '')}/v1/live`;
}

/** What the module needs of a WebSocket; the browser's fits. */
export interface LiveSocket {
  onopen: ((ev: Event) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  onerror: ((ev: Event) => void) | null;
  send(data: string): void;
  close(): void;
}

export interface LiveDeps {
  url: string;
  /** The signed-in user's access token, or null. */
  accessToken: () => Promise<string | null>;
  openSocket: (url: string, protocols: string[]) => LiveSocket;
  now: () => number;
  /** Uniform in [0, 1). */
  random: () => number;
}

/** The parts of a backend session that tell one sign-in from another. */
export interface AuthSession {
  access_token: string;
  user: { id: string };
}

/** `all` is the page's own notice after a reconnect; the relay only ever names kinds. */
type Notice = readonly unknown[] | 'all';

interface Subscriber {
  kinds: readonly string[];
  callback: () => void;
  timer: ReturnType<typeof setTimeout> | null;
}

export interface Live {
  subscribeLive(kinds: readonly string[], callback: () => void): () => void;
  isLiveUp(): boolean;
  liveId(): string | null;
  relayLive(kinds: readonly string[]): void;
  /** The backend client's authentication events, with the session each one carries. */
  onAuthEvent(event: string, session?: AuthSession | null): void;
  /** The backend client's write listener. */
  onWrite(method: string, path: string): void;
  /** The signed-in user ended: their socket closes, and their writes not yet announced never are. */
  endUser(): void;
}

export function createLive(deps: LiveDeps): Live {
  const subscribers = new Set<Subscriber>();
  let socket: LiveSocket | null = null;
  let up = false;
  let id: string | null = null;
  // Whether a socket has opened since the page loaded or since the last sign-in or sign-out.
  let reconnect = false;
  let delay = LIVE_RETRY_MIN_MS;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let pingTimer: ReturnType<typeof setInterval> | null = null;
  let lastOpen = 0;
  let wanted = false;
  const pending = new Set<string>();
  // The user and token of the last event that carried a session: the client repeats SIGNED_IN for the
  // same sign-in whenever the page becomes visible, which must not count as a new one.
  let signedInAs: string | null = null;
  let batchTimer: ReturnType<typeof setTimeout> | null = null;

  function evaluate(): void {
    wanted = subscribers.size > 0;
    if (!wanted) close();
    else if (!socket && !retryTimer) void connect();
  }

  async function connect(): Promise<void> {
    let token: string | null;
    try {
      token = await deps.accessToken();
    } catch {
      token = null;
    }
    // Another evaluation may have connected while the session was looked up.
    if (!token || !wanted || socket) return;
    let ws: LiveSocket;
    try {
      ws = deps.openSocket(deps.url, [LIVE_PROTOCOL, token]);
    } catch {
      scheduleRetry();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      if (socket !== ws) return;
      up = true;
      lastOpen = deps.now();
      // Notices may have been missed while no socket was up.
      if (reconnect) notify('all');
      reconnect = true;
      pingTimer = setInterval(() => {
        try {
          ws.send('ping');
        } catch {
          // The close event follows.
        }
      }, LIVE_PING_MS);
    };
    ws.onmessage = (ev) => {
      if (socket === ws) receive(ev.data);
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      reset();
      if (deps.now() - lastOpen >= LIVE_HEALTHY_MS) delay = LIVE_RETRY_MIN_MS;
      scheduleRetry();
    };
    ws.onerror = () => {};
  }

  function receive(data: unknown): void {
    if (typeof data !== 'string' || data === 'pong') return;
    let message: unknown;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    const { type, id: helloId, what } = message as { type?: unknown; id?: unknown; what?: unknown };
    if (type === 'hello' && typeof helloId === 'string') id = helloId;
    else if (type === 'changed' && Array.isArray(what)) notify(what);
  }

  function scheduleRetry(): void {
    if (!wanted || retryTimer) return;
    const wait = delay + deps.random() * (delay / 2);
    delay = Math.min(delay * 2, LIVE_RETRY_MAX_MS);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      evaluate();
    }, wait);
  }

  function reset(): void {
    socket = null;
    up = false;
    id = null;
    if (pingTimer) clearInterval(pingTimer);
    pingTimer = null;
  }

  function close(): void {
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = null;
    const old = socket;
    reset();
    try {
      old?.close();
    } catch {
      // Its close event finds it no longer current either way.
    }
  }

  function notify(notice: Notice): void {
    for (const sub of subscribers) {
      if (notice !== 'all' && !sub.kinds.some((k) => notice.includes(k))) continue;
      if (sub.timer) clearTimeout(sub.timer);
      sub.timer = setTimeout(() => {
        sub.timer = null;
        sub.callback();
      }, LIVE_DEBOUNCE_MS);
    }
  }

  function relayLive(kinds: readonly string[]): void {
    if (!up || !socket || kinds.length === 0) return;
    try {
      socket.send(JSON.stringify({ type: 'changed', what: kinds }));
    } catch {
      // Other devices then catch up at their next poll.
    }
  }

  return {
    subscribeLive(kinds, callback) {
      const sub: Subscriber = { kinds: [...kinds], callback, timer: null };
      subscribers.add(sub);
      evaluate();
      // An open socket stays open until the next evaluation finds nobody subscribed.
      return () => {
        subscribers.delete(sub);
        if (sub.timer) clearTimeout(sub.timer);
        sub.timer = null;
      };
    },
    isLiveUp: () => up,
    liveId: () => id,
    relayLive,
    onAuthEvent(event, session) {
      const previous = signedInAs;
      signedInAs = session ? JSON.stringify([session.user.id, session.access_token]) : null;
      if (event !== 'SIGNED_IN' && event !== 'SIGNED_OUT') return;
      if (event === 'SIGNED_IN' && signedInAs !== null && signedInAs === previous) return;
      close();
      reconnect = false;
      delay = LIVE_RETRY_MIN_MS;
      if (event === 'SIGNED_IN') evaluate();
    },
    onWrite(method, path) {
      for (const kind of writeChanges(method, path)) pending.add(kind);
      if (pending.size === 0 || batchTimer) return;
      batchTimer = setTimeout(() => {
        const kinds = [...pending];
        pending.clear();
        batchTimer = null;
        relayLive(kinds);
      }, LIVE_DEBOUNCE_MS);
    },
    endUser() {
      pending.clear();
      if (batchTimer) clearTimeout(batchTimer);
      batchTimer = null;
      close();
      reconnect = false;
      delay = LIVE_RETRY_MIN_MS;
    },
  };
}
