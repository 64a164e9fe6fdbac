// The live socket against a fake WebSocket, with fake timers and a fixed random source.
import { createLive, liveSocketUrl, LIVE_DEBOUNCE_MS, LIVE_PING_MS, type Live, type LiveSocket } from '../relay';

class FakeSocket implements LiveSocket {
  onopen: LiveSocket['onopen'] = null;
  onclose: LiveSocket['onclose'] = null;
  onmessage: LiveSocket['onmessage'] = null;
  onerror: LiveSocket['onerror'] = null;
  sent: string[] = [];
  closed = false;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}
  send(data: string) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
    queueMicrotask(() => this.onclose?.({} as CloseEvent));
  }
  open() {
    this.onopen?.({} as Event);
  }
  receive(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
  drop() {
    this.onclose?.({} as CloseEvent);
  }
}

interface Setup {
  live: Live;
  sockets: FakeSocket[];
  last: () => FakeSocket;
  token: { value: string | null };
}

function setup(random = 0, failCreate = false): Setup {
  const sockets: FakeSocket[] = [];
  const token = { value: 'token-1' as string | null };
  const live = createLive({
    url: 'ws://relay.test/v1/live',
    accessToken: () => Promise.resolve(token.value),
    openSocket: (url, protocols) => {
      if (failCreate) throw new SyntaxError('bad address');
      const s = new FakeSocket(url, protocols);
      sockets.push(s);
      return s;
    },
    now: () => Date.now(),
    random: () => random,
  });
  return { live, sockets, token, last: () => sockets[sockets.length - 1] };
}

// Lets the asynchronous session lookup of a connect finish.
const settle = () => jest.advanceTimersByTimeAsync(0);

beforeEach(() => jest.useFakeTimers({ now: new Date('2025-06-01T12:00:00Z') }));
afterEach(() => jest.useRealTimers());

/** Waits until just before `wait` ms and checks nothing was opened, then the last ms opens a socket. */
async function expectRetryAfter(t: Setup, wait: number) {
  const before = t.sockets.length;
  await jest.advanceTimersByTimeAsync(wait - 1);
  expect(t.sockets).toHaveLength(before);
  await jest.advanceTimersByTimeAsync(1);
  expect(t.sockets).toHaveLength(before + 1);
}

describe('liveSocketUrl', () => {
  it.each([
    ['https://relay.quorvex.app', 'wss://relay.quorvex.app/v1/live'],
    ['https://relay.quorvex.app///', 'wss://relay.quorvex.app/v1/live'],
    ['http://127.0.0.1:54322', 'ws://127.0.0.1:54322/v1/live'],
  ])('%s gives %s', (api, url) => expect(liveSocketUrl(api)).toBe(url));
});

describe('connect', () => {
  it('opens one socket for the first subscriber with the quorvex subprotocol and the access token', async () => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    t.live.subscribeLive(['checklist'], () => {});
    await settle();
    expect(t.sockets).toHaveLength(1);
    expect(t.last().url).toBe('ws://relay.test/v1/live');
    expect(t.last().protocols).toEqual(['quorvex', 'token-1']);
  });

  it('makes no attempt and schedules no retry without an access token', async () => {
    const t = setup();
    t.token.value = null;
    t.live.subscribeLive(['alerts'], () => {});
    await jest.advanceTimersByTimeAsync(600000);
    expect(t.sockets).toHaveLength(0);
    t.token.value = 'token-2';
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    expect(t.last().protocols).toEqual(['quorvex', 'token-2']);
  });

  it('marks the socket up on open, keeps the hello id, pings, and resets on close', async () => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    const s = t.last();
    expect(t.live.isLiveUp()).toBe(false);
    s.open();
    expect(t.live.isLiveUp()).toBe(true);
    expect(t.live.liveId()).toBeNull();
    s.receive(JSON.stringify({ type: 'hello', id: 42 }));
    expect(t.live.liveId()).toBeNull();
    s.receive(JSON.stringify({ type: 'hello', id: 'live-1' }));
    expect(t.live.liveId()).toBe('live-1');
    await jest.advanceTimersByTimeAsync(LIVE_PING_MS * 2);
    expect(s.sent).toEqual(['ping', 'ping']);
    s.drop();
    expect(t.live.isLiveUp()).toBe(false);
    expect(t.live.liveId()).toBeNull();
    await jest.advanceTimersByTimeAsync(LIVE_PING_MS);
    expect(s.sent).toHaveLength(2);
  });
});

describe('retry delays', () => {
  const GROWING = [2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000];

  it.each([0, 0.5, 0.998])(
    'with random %p, sockets that close within 60 s wait 2-3 s, 4-6 s, ... up to 300-450 s',
    async (random) => {
      const t = setup(random);
      t.live.subscribeLive(['alerts'], () => {});
      await settle();
      for (const delay of GROWING) {
        t.last().open();
        t.last().drop();
        await expectRetryAfter(t, delay + random * (delay / 2));
      }
    },
  );

  it.each([0, 0.998])(
    'with random %p, a relay that refuses every connection is retried every 2-3 s',
    async (random) => {
      const t = setup(random);
      t.live.subscribeLive(['alerts'], () => {});
      await settle();
      for (let i = 0; i < 5; i++) {
        t.last().drop();
        await expectRetryAfter(t, 2000 + random * 1000);
      }
    },
  );

  it('goes back to 2-3 s after a socket stayed open 60 s', async () => {
    const t = setup(0.5);
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    for (const delay of [2000, 4000, 8000]) {
      t.last().open();
      t.last().drop();
      await expectRetryAfter(t, delay * 1.25);
    }
    t.last().open();
    await jest.advanceTimersByTimeAsync(59999);
    t.last().drop();
    await expectRetryAfter(t, 16000 * 1.25);
    t.last().open();
    await jest.advanceTimersByTimeAsync(60000);
    t.last().drop();
    await expectRetryAfter(t, 2500);
  });

  it('grows the delay when the socket cannot even be created', async () => {
    const t = setup(0, true);
    const opened = jest.fn();
    t.live.subscribeLive(['alerts'], opened);
    await settle();
    // Each failed creation schedules the next attempt after twice the wait; nothing is thrown.
    await jest.advanceTimersByTimeAsync(2000 + 4000 + 8000);
    expect(t.sockets).toHaveLength(0);
  });

  it('after the last subscriber left, a close leaves one retry that finds nothing wanted', async () => {
    const t = setup();
    const stop = t.live.subscribeLive(['alerts'], () => {});
    await settle();
    t.last().open();
    stop();
    expect(t.last().closed).toBe(false);
    t.last().drop();
    expect(jest.getTimerCount()).toBe(1);
    await jest.advanceTimersByTimeAsync(3000);
    expect(t.sockets).toHaveLength(1);
    expect(jest.getTimerCount()).toBe(0);
  });
});

describe('notices', () => {
  async function upWith(kindsList: string[][]) {
    const t = setup();
    const calls = kindsList.map((kinds) => {
      const fn = jest.fn();
      t.live.subscribeLive(kinds, fn);
      return fn;
    });
    await settle();
    t.last().open();
    return { t, calls };
  }

  it.each([
    ['one notice', [[0, ['alerts']]], [1, 0], 400],
    [
      'a burst within 400 ms of each other',
      [
        [0, ['alerts']],
        [300, ['alerts']],
        [600, ['checklist', 'alerts']],
      ],
      [1, 0],
      1000,
    ],
    [
      'two notices 400 ms apart',
      [
        [0, ['alerts']],
        [400, ['alerts']],
      ],
      [2, 0],
      800,
    ],
    ['an empty list', [[0, []]], [0, 0], 400],
    ['a kind nobody watches', [[0, ['jobs']]], [0, 0], 400],
    ['kinds of both', [[0, ['prompts', 'alerts']]], [1, 1], 400],
  ] as [string, [number, string[]][], number[], number][])(
    '%s gives each subscriber its calls, the last 400 ms after the last notice',
    async (_name, notices, expected, doneAt) => {
      const { t, calls } = await upWith([['alerts', 'checklist'], ['prompts']]);
      let at = 0;
      for (const [time, what] of notices) {
        await jest.advanceTimersByTimeAsync(time - at);
        at = time;
        t.last().receive(JSON.stringify({ type: 'changed', what }));
      }
      await jest.advanceTimersByTimeAsync(doneAt - at - 1);
      const before = calls.map((c) => c.mock.calls.length);
      await jest.advanceTimersByTimeAsync(1);
      expect(calls.map((c) => c.mock.calls.length)).toEqual(expected);
      if (expected.some((n) => n > 0)) expect(before).not.toEqual(expected);
    },
  );

  it.each([
    ['text that is not JSON', 'changed alerts'],
    ['a binary frame', new ArrayBuffer(4)],
    ['a changed without a list', JSON.stringify({ type: 'changed', what: 'alerts' })],
    ['JSON that is not an object', 'null'],
    ['the relay naming all', JSON.stringify({ type: 'changed', what: ['all'] })],
    ['pong', 'pong'],
  ])('ignores %s', async (_name, frame) => {
    const { t, calls } = await upWith([['alerts']]);
    t.last().receive(frame);
    await jest.advanceTimersByTimeAsync(1000);
    expect(calls[0]).not.toHaveBeenCalled();
    expect(t.live.isLiveUp()).toBe(true);
  });

  it('cancels the pending call of a subscriber that leaves', async () => {
    const { t, calls } = await upWith([['alerts']]);
    const t2 = jest.fn();
    const stop = t.live.subscribeLive(['alerts'], t2);
    t.last().receive(JSON.stringify({ type: 'changed', what: ['alerts'] }));
    stop();
    await jest.advanceTimersByTimeAsync(1000);
    expect(calls[0]).toHaveBeenCalledTimes(1);
    expect(t2).not.toHaveBeenCalled();
  });

  it('notifies every subscriber once after a reconnect, but not on the first open after a sign-in', async () => {
    const { t, calls } = await upWith([['alerts'], ['prompts'], ['checklist']]);
    await jest.advanceTimersByTimeAsync(1000);
    expect(calls.map((c) => c.mock.calls.length)).toEqual([0, 0, 0]);

    t.last().drop();
    await jest.advanceTimersByTimeAsync(3000);
    t.last().open();
    await jest.advanceTimersByTimeAsync(LIVE_DEBOUNCE_MS);
    expect(calls.map((c) => c.mock.calls.length)).toEqual([1, 1, 1]);

    t.live.onAuthEvent('SIGNED_IN');
    expect(t.sockets[1].closed).toBe(true);
    await settle();
    expect(t.sockets).toHaveLength(3);
    t.last().open();
    await jest.advanceTimersByTimeAsync(1000);
    expect(calls.map((c) => c.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it.each(['TOKEN_REFRESHED', 'INITIAL_SESSION', 'USER_UPDATED'])('keeps the open socket on %s', async (event) => {
    const { t } = await upWith([['alerts']]);
    t.live.onAuthEvent(event);
    await settle();
    expect(t.sockets).toHaveLength(1);
    expect(t.live.isLiveUp()).toBe(true);
  });

  // The client repeats SIGNED_IN with the stored session each time the page becomes visible.
  const session = (user: string, token: string) => ({ user: { id: user }, access_token: token });
  it.each([
    ['INITIAL_SESSION', session('u1', 'token-1')],
    ['SIGNED_IN', session('u1', 'token-1')],
    ['TOKEN_REFRESHED', session('u1', 'token-1')],
  ])('keeps the socket on a SIGNED_IN that repeats the session of %s', async (first, known) => {
    const { t, calls } = await upWith([['alerts'], ['checklist']]);
    t.live.onAuthEvent(first, known);
    await settle();
    // A first SIGNED_IN is a sign-in: it reopened the socket.
    if (t.sockets.length > 1) t.last().open();
    const socketsBefore = t.sockets.length;
    for (let i = 0; i < 3; i++) t.live.onAuthEvent('SIGNED_IN', session('u1', 'token-1'));
    await jest.advanceTimersByTimeAsync(1000);
    expect(t.sockets).toHaveLength(socketsBefore);
    expect(t.last().closed).toBe(false);
    expect(t.live.isLiveUp()).toBe(true);
    expect(calls.map((c) => c.mock.calls.length)).toEqual([0, 0]);
  });

  it.each([
    ['another user', session('u2', 'token-1')],
    ['another token', session('u1', 'token-2')],
  ])('opens a new socket on a SIGNED_IN of %s', async (_, next) => {
    const { t } = await upWith([['alerts']]);
    t.live.onAuthEvent('INITIAL_SESSION', session('u1', 'token-1'));
    t.live.onAuthEvent('SIGNED_IN', next);
    expect(t.sockets[0].closed).toBe(true);
    await settle();
    expect(t.sockets).toHaveLength(2);
  });

  it('takes a SIGNED_IN after a sign-out as a new sign-in, even with the same session', async () => {
    const { t } = await upWith([['alerts']]);
    t.live.onAuthEvent('SIGNED_IN', session('u1', 'token-1'));
    t.live.onAuthEvent('SIGNED_OUT', null);
    t.live.onAuthEvent('SIGNED_IN', session('u1', 'token-1'));
    await settle();
    expect(t.sockets).toHaveLength(2);
    expect(t.live.isLiveUp()).toBe(false);
  });

  it('closes on SIGNED_OUT and opens nothing until asked', async () => {
    const { t } = await upWith([['alerts']]);
    t.live.onAuthEvent('SIGNED_OUT');
    expect(t.live.isLiveUp()).toBe(false);
    await jest.advanceTimersByTimeAsync(600000);
    expect(t.sockets).toHaveLength(1);
  });
});

describe('outgoing change kinds', () => {
  it('sends the writes of one 400 ms batch as one changed message, in the order first seen', async () => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    t.last().open();
    t.live.onWrite('POST', 'rpc/set_checklist_item_checked');
    await jest.advanceTimersByTimeAsync(100);
    t.live.onWrite('POST', 'rpc/set_session_note');
    await jest.advanceTimersByTimeAsync(100);
    t.live.onWrite('PATCH', 'machines?id=eq.m1');
    await jest.advanceTimersByTimeAsync(199);
    expect(t.last().sent).toEqual([]);
    await jest.advanceTimersByTimeAsync(1);
    expect(t.last().sent).toEqual(['{"type":"changed","what":["checklist","alerts"]}']);
  });

  it.each([
    ['PATCH', 'events?id=eq.e1'],
    ['DELETE', 'channels?id=eq.c1'],
    ['GET', 'machines?select=id'],
  ])('sends nothing for %s %s', async (method, path) => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    t.last().open();
    t.live.onWrite(method, path);
    await jest.advanceTimersByTimeAsync(1000);
    expect(t.last().sent).toEqual([]);
  });

  it('drops kinds gathered while the socket is down', async () => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    t.live.onWrite('PATCH', 'machines?id=eq.m1');
    await jest.advanceTimersByTimeAsync(LIVE_DEBOUNCE_MS);
    t.last().open();
    await jest.advanceTimersByTimeAsync(1000);
    expect(t.last().sent).toEqual([]);
  });

  it('relayLive sends nothing for an empty list and survives a failed send', async () => {
    const t = setup();
    t.live.subscribeLive(['alerts'], () => {});
    await settle();
    t.last().open();
    t.live.relayLive([]);
    expect(t.last().sent).toEqual([]);
    t.last().send = () => {
      throw new Error('closing');
    };
    expect(() => t.live.relayLive(['alerts'])).not.toThrow();
  });
});
