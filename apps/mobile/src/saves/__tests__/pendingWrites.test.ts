// The writes of one kind of data against its loads: one at a time per key with the newest winning, the
// written value over the answers of loads begun before the backend confirmed it, the value last stored
// after a failed newest write, and nothing sent for a user who has signed out.
import { loadDates, newestAnswer } from '../loadDates';
import { pendingWrites, type Written } from '../pendingWrites';
import { SIGNED_IN_ENDED } from '../serialSaves';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** A backend whose sends wait until answered by hand, in the order they were sent. */
function backend() {
  const sent: { value: string; answer: (w: Written<string>) => void }[] = [];
  const send = (value: string) => {
    const answer = deferred<Written<string>>();
    sent.push({ value, answer: answer.resolve });
    return answer.promise;
  };
  return { sent, send };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

/** A load of the data whose answer waits: answers a function that lets it answer `value` and shows what is shown. */
function startLoad(writes: ReturnType<typeof pendingWrites<string>>, key = 'k') {
  const answer = deferred<string>();
  const shown = writes.dates.dated(
    () => answer.promise,
    (value, load) => writes.over(load).get(key) ?? value,
  );
  return (value: string) => {
    answer.resolve(value);
    return shown;
  };
}

describe('pendingWrites', () => {
  it('sends one write of a key at a time; the newest asked for while one is under way goes next, those between never', async () => {
    const writes = pendingWrites<string>();
    const { sent, send } = backend();
    const a = writes.write('k', 'a', 'stored', send);
    const b = writes.write('k', 'b', 'a', send);
    const c = writes.write('k', 'c', 'b', send);
    const other = writes.write('other', 'x', undefined, send);
    await tick();
    expect(sent.map((s) => s.value)).toEqual(['a', 'x']);
    expect(writes.writing('k')).toBe(true);
    sent[0].answer({ stored: 'a' });
    await tick();
    expect(sent.map((s) => s.value)).toEqual(['a', 'x', 'c']);
    sent[2].answer({ stored: 'C' });
    sent[1].answer({ stored: 'x' });
    expect(await a).toEqual({ stored: 'a', newest: false });
    expect(await b).toEqual({ stored: 'C', newest: false });
    expect(await c).toEqual({ stored: 'C', newest: true });
    expect(await other).toEqual({ stored: 'x', newest: true });
    expect(writes.writing('k')).toBe(false);
  });

  it('shows the written value over loads begun before the backend confirmed it, and nothing over later ones', async () => {
    const writes = pendingWrites<string>();
    const { sent, send } = backend();
    const before = startLoad(writes);
    const written = writes.write('k', 'mine', 'old', send);
    const during = startLoad(writes);
    await tick();
    sent[0].answer({ stored: 'mine, stored' });
    await written;
    const after = startLoad(writes);
    // The newer load answers first; the ones begun before the confirmation still get the stored value.
    expect(await after('from elsewhere')).toBe('from elsewhere');
    expect(await during('old')).toBe('mine, stored');
    expect(await before('old')).toBe('mine, stored');
  });

  it('shows the value being written over every load until it answers', async () => {
    const writes = pendingWrites<string>();
    const { send } = backend();
    void writes.write('k', 'mine', 'old', send);
    expect(await startLoad(writes)('old')).toBe('mine');
  });

  it('tells values still being written from values stored, which an answer may keep as its own', async () => {
    const writes = pendingWrites<string>();
    const { sent, send } = backend();
    const answered = deferred<void>();
    const during = writes.dates.dated(
      () => answered.promise,
      (_, n) => n,
    );
    const written = writes.write('k', 'mine', 'old', send);
    await tick();
    expect([writes.pending(), writes.over(1, 'settled')]).toEqual([new Map([['k', 'mine']]), new Map()]);
    sent[0].answer({ stored: 'mine, stored' });
    await written;
    expect([writes.pending(), writes.over(1, 'settled')]).toEqual([new Map(), new Map([['k', 'mine, stored']])]);
    answered.resolve();
    expect(await during).toBe(1);
  });

  it.each([
    ['the value shown before the first write', [], 'shown before'],
    ['the value an earlier write stored', [{ stored: 'a' }], 'a'],
  ])('after a failed newest write, answers %s to go back to', async (_, earlier, restore) => {
    const writes = pendingWrites<string>();
    const { sent, send } = backend();
    const first = writes.write('k', 'a', 'shown before', send);
    const newest = writes.write('k', 'b', 'a', send);
    await tick();
    if (earlier.length) {
      sent[0].answer(earlier[0]);
      await first;
      await tick();
      sent[1].answer({ error: 'offline' });
    } else {
      // The first fails too, and the newest is sent behind it.
      sent[0].answer({ error: 'timed out' });
      expect(await first).toEqual({ error: 'timed out', newest: false, restore: 'shown before' });
      await tick();
      sent[1].answer({ error: 'offline' });
    }
    expect(await newest).toEqual({ error: 'offline', newest: true, restore });
    // The failed value is no longer shown over loads.
    expect(await startLoad(writes)('backend')).toBe('backend');
  });

  it('after a reset, sends nothing queued and shows nothing written before it', async () => {
    const writes = pendingWrites<string>();
    const { sent, send } = backend();
    const first = writes.write('k', 'a', 'old', send);
    const queued = writes.write('k', 'b', 'a', send);
    await tick();
    writes.reset();
    sent[0].answer({ stored: 'a' });
    expect(await first).toEqual({ stored: 'a', newest: false });
    expect(await queued).toEqual({ error: SIGNED_IN_ENDED, newest: false, restore: 'a' });
    expect(sent.map((s) => s.value)).toEqual(['a']);
    expect(await startLoad(writes)('backend')).toBe('backend');
  });
});

describe('pendingWrites whose values carry the changes before them (a whole order)', () => {
  it('answers a write that failed while a later one waited with what the later one answers', async () => {
    const writes = pendingWrites<string>(loadDates(), { carried: true });
    const { sent, send } = backend();
    const first = writes.write('k', 'a', 'old', send);
    const second = writes.write('k', 'ab', 'a', send);
    await tick();
    sent[0].answer({ error: 'timed out' });
    await tick();
    sent[1].answer({ stored: 'ab' });
    expect(await first).toEqual({ stored: 'ab', newest: false });
    expect(await second).toEqual({ stored: 'ab', newest: true });
  });

  it('gives each send the value last known stored; a failure that found another value goes back to it', async () => {
    const writes = pendingWrites<string>(loadDates(), { carried: true });
    const { sent } = backend();
    const knew: (string | undefined)[] = [];
    // A send that stores only while the backend holds what the page last knew it to hold.
    const checked = (value: string, stored: string | undefined) => {
      knew.push(stored);
      const answer = deferred<Written<string>>();
      sent.push({ value, answer: answer.resolve });
      return answer.promise;
    };
    const first = writes.write('k', 'a', 'old', checked);
    const second = writes.write('k', 'b', 'a', checked);
    await tick();
    sent[0].answer({ error: 'changed elsewhere', found: 'theirs' });
    await tick();
    sent[1].answer({ error: 'changed elsewhere', found: 'theirs, again' });
    expect(knew).toEqual(['old', 'theirs']);
    const failed = { error: 'changed elsewhere', found: 'theirs, again', restore: 'theirs, again' };
    expect([await first, await second]).toEqual([
      { ...failed, newest: false },
      { ...failed, newest: true },
    ]);
    const third = writes.write('k', 'c', 'theirs, again', checked);
    expect(knew).toEqual(['old', 'theirs', 'theirs, again']);
    sent[2].answer({ stored: 'c' });
    await third;
  });

  it('hands what a send answered beyond the value to every write it carried', async () => {
    const writes = pendingWrites<string>(loadDates(), { carried: true });
    const answers: ((w: Written<string> & { record: string }) => void)[] = [];
    const send = () => {
      const answer = deferred<Written<string> & { record: string }>();
      answers.push(answer.resolve);
      return answer.promise;
    };
    const calls = [
      writes.write('k', 'a', 'old', send),
      writes.write('k', 'b', 'a', send),
      writes.write('k', 'c', 'b', send),
    ];
    answers[0]({ stored: 'a', record: 'with a' });
    await tick();
    answers[1]({ stored: 'c', record: 'with c' });
    expect((await Promise.all(calls)).map((o) => o.record)).toEqual(['with a', 'with c', 'with c']);
  });
});

describe('loadDates', () => {
  it('counts a load as under way until its answer is taken, and ends one that throws', async () => {
    const dates = loadDates();
    const answer = deferred<string>();
    const load = dates.dated(
      () => answer.promise,
      (value, n) => ({ value, n, underWay: dates.underWayUpTo(n) }),
    );
    expect(dates.underWayUpTo(1)).toBe(true);
    expect(dates.underWayUpTo(0)).toBe(false);
    answer.resolve('x');
    expect(await load).toEqual({ value: 'x', n: 1, underWay: true });
    expect(dates.underWayUpTo(1)).toBe(false);
    await expect(
      dates.dated(
        () => Promise.reject(new Error('offline')),
        () => null,
      ),
    ).rejects.toThrow('offline');
    expect([dates.begun(), dates.underWayUpTo(2)]).toEqual([2, false]);
  });
});

describe('newestAnswer', () => {
  it('takes each answer newer than the last taken, and none begun before an outdate', () => {
    const answers = newestAnswer();
    const [one, two, three] = [answers.begin(), answers.begin(), answers.begin()];
    expect([answers.take(two), answers.take(one), answers.take(three)]).toEqual([true, false, true]);
    const four = answers.begin();
    answers.outdate();
    const five = answers.begin();
    expect([answers.take(four), answers.take(five)]).toEqual([false, true]);
  });
});
