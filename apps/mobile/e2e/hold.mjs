// Holding the page's requests back, the way a slow or stalled backend does: answers read when asked and
// handed over later, requests that reach the backend late, and requests that are never answered.

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/**
 * Routes the next `count` requests to `url` (a Playwright URL pattern) for which `match` holds.
 * - `answer` (the default): each is sent at once and its answer, read then, is held until `release(i)`;
 * - `late`: each waits `ms` before it is sent, and its answer passes;
 * - `forever`: each is never sent nor answered;
 * - `fail`: each is never sent, and fails with a 500 at `release(i)`.
 * Answers { asked(i): settles once the i-th request was sent (or held, for `forever`), release(i): hands its
 * answer over and settles once the page has it, requests: those held so far }. Later requests pass.
 */
export async function hold(page, url, { match = () => true, count = 1, mode = 'answer', ms = 1500 } = {}) {
  const slots = Array.from({ length: count }, () => {
    const slot = {};
    slot.seen = new Promise((r) => (slot.asked = r));
    slot.held = new Promise((r) => (slot.letGo = r));
    return slot;
  });
  const requests = [];
  await page.route(url, async (route) => {
    const request = route.request();
    if (requests.length >= count || !match(request)) return route.fallback();
    const slot = slots[requests.length];
    requests.push(request);
    if (mode === 'forever') return slot.asked();
    if (mode === 'late') {
      await new Promise((r) => setTimeout(r, ms));
      slot.asked();
      return route.continue();
    }
    if (mode === 'fail') {
      slot.asked();
      await slot.held;
      return route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"boom"}' });
    }
    const response = await route.fetch();
    slot.asked();
    await slot.held;
    // The page may have given up on it meanwhile.
    await route.fulfill({ response }).catch(() => undefined);
  });
  return {
    requests,
    asked: (i = 0) => slots[i].seen,
    async release(i = 0) {
      const done = page.waitForEvent('requestfinished', (r) => r === requests[i]);
      slots[i].letGo();
      await done;
      await frames(page);
    },
  };
}

/**
 * Watches the requests to `url` (a RegExp) that `match` allows, from now on. Answers { sent: those sent,
 * quiet(): settles once every one sent has ended and none came for `quietMs` }.
 */
export function watch(page, url, { match = () => true, quietMs = 500 } = {}) {
  const sent = [];
  const open = new Set();
  let last = Date.now();
  page.on('request', (r) => {
    if (!url.test(r.url()) || !match(r)) return;
    sent.push(r);
    open.add(r);
    last = Date.now();
  });
  const over = (r) => {
    if (open.delete(r)) last = Date.now();
  };
  page.on('requestfinished', over);
  page.on('requestfailed', over);
  return {
    sent,
    async quiet() {
      while (open.size > 0 || Date.now() - last < quietMs) await page.waitForTimeout(100);
    },
  };
}
