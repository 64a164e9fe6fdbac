/**
 * The bound in time on the backend client's requests: a request never answered fails after it with a
 * text worded as a lost connection, and the save queued behind it is then sent.
 * @jest-environment node
 */
// Node has the engine's answers and streams, which jsdom lacks.
import { errorText } from '../../ui/errors';

import { REQUEST_MS, boundedFetch } from '../timeBound';

const URL_ = 'http://127.0.0.1:54321/rest/v1/rpc/set_checklist_item_order';

/** A fetch whose requests wait until answered by hand, failing when their signal aborts, as a browser's do. */
function stallingFetch() {
  const requests: { body: unknown; signal: AbortSignal; answer: (res: Response) => void }[] = [];
  const inner = jest.fn(
    (_input: RequestInfo | URL, init?: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        const signal = init!.signal!;
        signal.addEventListener('abort', () => reject(signal.reason));
        requests.push({ body: init?.body ? JSON.parse(String(init.body)) : null, signal, answer: resolve });
      }),
  );
  return { inner: inner as unknown as typeof fetch, requests };
}

/** Lets the promise callbacks waiting on settled promises run. */
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

beforeEach(() => jest.useFakeTimers());
afterEach(() => jest.useRealTimers());

describe('boundedFetch', () => {
  it('fails a request never answered after the bound, and aborts it', async () => {
    const { inner, requests } = stallingFetch();
    const answer = boundedFetch(inner, 1000)(URL_, { method: 'POST' });
    const failed = expect(answer).rejects.toMatchObject({ name: 'AbortError' });
    jest.advanceTimersByTime(999);
    expect(requests[0].signal.aborted).toBe(false);
    jest.advanceTimersByTime(1);
    await failed;
    expect(requests[0].signal.aborted).toBe(true);
    expect(errorText("Couldn't save the priority", `AbortError: ${requests[0].signal.reason.message}`)).toBe(
      "Couldn't save the priority. No internet connection. Check Wi-Fi or mobile data, then try again.",
    );
  });

  it('hands on an answer within the bound, and aborts nothing once its body has arrived', async () => {
    const { inner, requests } = stallingFetch();
    const answer = boundedFetch(inner, 1000)(URL_, { method: 'POST' });
    const res = new Response('[]', { status: 200 });
    requests[0].answer(res);
    expect(await answer).toBe(res);
    jest.useRealTimers();
    await new Promise((r) => setTimeout(r, 10));
    jest.useFakeTimers();
    jest.advanceTimersByTime(5000);
    expect(requests[0].signal.aborted).toBe(false);
    expect(await res.text()).toBe('[]');
  });

  it('bounds a body that stops arriving', async () => {
    const { inner, requests } = stallingFetch();
    const answer = boundedFetch(inner, 1000)(URL_);
    // Headers come, then the body stalls: it errors when the request's signal aborts.
    const body = new ReadableStream({
      start(controller) {
        requests[0].signal.addEventListener('abort', () => controller.error(requests[0].signal.reason));
      },
    });
    requests[0].answer(new Response(body, { status: 200 }));
    const res = await answer;
    const text = expect(res.text()).rejects.toMatchObject({ name: 'AbortError' });
    jest.advanceTimersByTime(1000);
    await text;
  });

  it('passes on an abort of the caller’s own', async () => {
    const { inner, requests } = stallingFetch();
    const caller = new AbortController();
    const answer = boundedFetch(inner, 1000)(URL_, { signal: caller.signal });
    caller.abort(new Error('left the screen'));
    await expect(answer).rejects.toThrow('left the screen');
    expect(requests[0].signal.aborted).toBe(true);
  });
});

describe('a save queued behind one that never answers', () => {
  it('is sent once the first has failed at the bound, and stores the newest order', async () => {
    const { inner, requests } = stallingFetch();
    const realFetch = global.fetch;
    global.fetch = inner;
    try {
      // The client as the page has it, over the engine's fetch; and the order's queue. The client's unused
      // realtime part asks for a socket class, which Node 20 lacks.
      (globalThis as { WebSocket?: unknown }).WebSocket ??= class {};
      const { checklist } = require('../index') as typeof import('../index');
      const { serialSaves } = require('@/saves') as typeof import('@/saves');
      const saves = serialSaves((ids: string[]) => checklist.saveItemOrder(ids), {
        thrown: (message) => ({ data: null, error: message }),
      });
      const first = saves.save(['b', 'a', 'c']);
      const second = saves.save(['b', 'c', 'a']);
      const replaced = saves.save(['c', 'b', 'a']);
      for (let i = 0; i < 50 && requests.length === 0; i++) await settle();
      expect(requests.map((r) => r.body)).toEqual([{ p_items: ['b', 'a', 'c'] }]);

      jest.advanceTimersByTime(REQUEST_MS);
      const { error } = await first;
      expect(errorText("Couldn't save the priority", error)).toBe(
        "Couldn't save the priority. No internet connection. Check Wi-Fi or mobile data, then try again.",
      );
      for (let i = 0; i < 50 && requests.length === 1; i++) await settle();
      expect(requests.map((r) => r.body)).toEqual([{ p_items: ['b', 'a', 'c'] }, { p_items: ['c', 'b', 'a'] }]);
      requests[1].answer(new Response(null, { status: 204 }));
      expect(await second).toEqual({ data: null, error: null });
      expect(await replaced).toEqual({ data: null, error: null });
    } finally {
      global.fetch = realFetch;
    }
  });
});
