import { endUserScope } from '@/session/userScope';

import { api, fail, ok } from './backendMock';
import { deferred } from './fixtures';
import { resetChecklistModel } from '../model';
import {
  BAR_MS,
  COMMIT_BEGUN,
  NOT_NEWEST,
  UNDO_MS,
  barDue,
  barState,
  commitPending,
  deferRemoval,
  hideUndoBar,
  newestRedo,
  newestUndo,
  recordAction,
  recordCheck,
  redoLast,
  resetUndo,
  stackLabels,
  subscribeCommits,
  undoLast,
  withoutHidden,
} from '../undo';
import { undoKeyOf } from '../useUndo';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({}));

beforeEach(() => {
  jest.useFakeTimers();
  jest.resetAllMocks();
  resetUndo();
  resetChecklistModel();
});
afterEach(() => jest.useRealTimers());

const items = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
const op = () => jest.fn(async () => null as string | null);

function removal(ids = ['a', 'b']) {
  const commit = op();
  const onError = jest.fn();
  deferRemoval(ids, `Removed ${ids.length} items`, commit, onError);
  return { commit, onError };
}

describe('deferred removal', () => {
  it('hides the items at once and commits after 10 s', async () => {
    const { commit } = removal();
    expect(withoutHidden(items)).toEqual([{ id: 'c' }]);
    jest.advanceTimersByTime(UNDO_MS - 1);
    expect(commit).not.toHaveBeenCalled();
    jest.advanceTimersByTime(1);
    expect(commit).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    expect(withoutHidden(items)).toBe(items);
    expect(newestUndo()).toBeNull();
  });

  it('undone within 10 s deletes nothing and shows the items again', async () => {
    const { commit } = removal();
    jest.advanceTimersByTime(9_000);
    const result = await undoLast();
    expect(result).toMatchObject({ error: null, entry: { kind: 'remove' } });
    expect(withoutHidden(items)).toBe(items);
    jest.advanceTimersByTime(60_000);
    expect(commit).not.toHaveBeenCalled();
  });

  it('redone, it hides the items again and commits 10 s after the redo', async () => {
    const { commit } = removal();
    jest.advanceTimersByTime(5_000);
    await undoLast();
    jest.advanceTimersByTime(20_000);
    await redoLast();
    expect(withoutHidden(items)).toEqual([{ id: 'c' }]);
    jest.advanceTimersByTime(UNDO_MS - 1);
    expect(commit).not.toHaveBeenCalled();
    jest.advanceTimersByTime(1);
    expect(commit).toHaveBeenCalledTimes(1);
  });

  it('11 s later, undo reaches the entry recorded before it', async () => {
    const undo = op();
    recordAction('Moved web to place 1', undo, op());
    removal();
    jest.advanceTimersByTime(11_000);
    await Promise.resolve();
    expect((await undoLast()).entry?.label).toBe('Moved web to place 1');
    expect(undo).toHaveBeenCalledTimes(1);
  });

  it('a failed commit still shows the items again and reports the error', async () => {
    const commit = jest.fn(async () => 'gone wrong');
    const onError = jest.fn();
    deferRemoval(['a'], 'Removed “A”', commit, onError);
    jest.advanceTimersByTime(UNDO_MS);
    await Promise.resolve();
    await Promise.resolve();
    expect(onError).toHaveBeenCalledWith('gone wrong');
    expect(withoutHidden(items)).toBe(items);
  });

  it('an empty removal records nothing; unloading the page commits waiting removals at once', () => {
    deferRemoval([], 'nothing', op());
    expect(newestUndo()).toBeNull();
    const { commit } = removal();
    commitPending();
    expect(commit).toHaveBeenCalledTimes(1);
    jest.advanceTimersByTime(UNDO_MS);
    expect(commit).toHaveBeenCalledTimes(1);
  });
});

describe('undo and redo', () => {
  it('a check entry sets the state back and forth', async () => {
    api.setChecked.mockResolvedValue(ok(null));
    recordCheck('a', true, 'A');
    expect(newestUndo()?.label).toBe('Marked “A” done');
    expect(await undoLast()).toMatchObject({ error: null, checked: false });
    expect(await redoLast()).toMatchObject({ error: null, checked: true });
    expect(api.setChecked.mock.calls).toEqual([
      ['a', false],
      ['a', true],
    ]);
    recordCheck('b', false, 'B');
    expect(newestUndo()?.label).toBe('Reopened “B”');
  });

  it('a failed undo keeps the entry on its stack and the bar as it was', async () => {
    const undo = jest.fn(async () => 'offline');
    recordAction('Renamed “A”', undo, op());
    const before = barDue();
    expect(await undoLast()).toMatchObject({ error: 'offline' });
    expect(newestUndo()?.label).toBe('Renamed “A”');
    expect(newestRedo()).toBeNull();
    expect(barDue()).toEqual(before);
    api.setChecked.mockResolvedValueOnce(fail('nope'));
    recordCheck('a', true, 'A');
    expect(await undoLast()).toMatchObject({ error: 'nope' });
    expect(newestUndo()?.kind).toBe('check');
  });

  it('quick undo steps of one check that fail together go back on the stack in their order', async () => {
    recordCheck('q', true, 'One');
    recordCheck('q', false, 'Two');
    recordCheck('q', true, 'Three');
    // The first step's save is stored; the save carrying the last two steps fails.
    api.setChecked.mockResolvedValueOnce(ok(null)).mockResolvedValueOnce(fail('offline'));
    const steps = await Promise.all([undoLast(), undoLast(), undoLast()]);
    expect(steps.map((r) => [r.entry?.label, r.error])).toEqual([
      ['Marked “Three” done', null],
      ['Reopened “Two”', 'offline'],
      ['Marked “One” done', 'offline'],
    ]);
    expect(api.setChecked.mock.calls).toEqual([
      ['q', false],
      ['q', false],
    ]);
    expect(newestRedo()?.label).toBe('Marked “Three” done');
    api.setChecked.mockResolvedValue(ok(null));
    expect((await undoLast()).entry?.label).toBe('Reopened “Two”');
    expect((await undoLast()).entry?.label).toBe('Marked “One” done');
  });

  it('a new action empties the redo stack', async () => {
    recordAction('one', op(), op());
    await undoLast();
    expect(newestRedo()?.label).toBe('one');
    recordAction('two', op(), op());
    expect(newestRedo()).toBeNull();
    expect(await redoLast()).toEqual({ entry: null, error: null });
  });
});

/** Lets the answers already given run their course. */
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('a change recorded while its save is under way', () => {
  /** Records an action whose save answers when `answer` is resolved; its undo and redo are spies. */
  function change(label: string) {
    const answer = deferred<string | null>();
    const undo = op();
    const redo = op();
    const entry = recordAction(label, undo, redo, { saved: answer.promise });
    return { entry, answer, undo, redo };
  }

  // The model's saves of one thing send it after the save under way; the history sends it at once, so that
  // it goes out before any change made after it.
  it('is the newest entry at once; its undo is sent at once; the bar comes with the undo’s answer', async () => {
    recordAction('older', op(), op());
    const c = change('newer');
    expect(newestUndo()?.label).toBe('newer');
    expect(barDue().due).toBe(false);
    const undoing = undoLast();
    expect([newestUndo()?.label, newestRedo()?.label]).toEqual(['older', 'newer']);
    expect(c.undo).toHaveBeenCalledTimes(1);
    c.answer.resolve(null);
    expect(await undoing).toMatchObject({ entry: c.entry, error: null });
    expect(barState()).toMatchObject({ entry: c.entry, undone: true });
  });

  it('a quick run of undo steps is sent in the order pressed, whatever order the saves answer in', async () => {
    // Each operation sends its value; the backend ends with the last one sent.
    const sent: string[] = [];
    const send = (value: string) => async () => {
      sent.push(value);
      return null;
    };
    const first = deferred<string | null>();
    const second = deferred<string | null>();
    recordAction('to B', send('A'), send('B'), { saved: first.promise });
    recordAction('to C', send('B'), send('C'), { saved: second.promise });
    const steps = [undoLast(), undoLast()];
    first.resolve(null);
    await settle();
    second.resolve(null);
    await Promise.all(steps);
    expect(sent).toEqual(['B', 'A']);
    expect(stackLabels()).toEqual({ undo: [], redo: ['to B', 'to C'] });
  });

  it.each([
    ['on the undo stack', false],
    ['undone already', true],
  ])('leaves the history when its save fails, %s', async (_, undone) => {
    recordAction('older', op(), op());
    const c = change('newer');
    const undoing = undone ? undoLast() : null;
    c.answer.resolve('offline');
    await settle();
    expect([newestUndo()?.label, newestRedo()]).toEqual(['older', null]);
    if (undoing) expect(await undoing).toMatchObject({ entry: c.entry, error: null });
    // An undo sent puts back the value the failed save left stored: it changes nothing.
    expect(c.undo).toHaveBeenCalledTimes(undone ? 1 : 0);
  });

  // A step waits on the backend while a newer change is made; what the history holds after it answers,
  // newest first.
  it.each([
    ['an undo that answers', true, null, { undo: ['newest'], redo: [] }],
    [
      'an undo that fails: the change stands, below the newer one',
      true,
      'offline',
      { undo: ['newest', 'step'], redo: [] },
    ],
    ['a redo that answers', false, null, { undo: ['newest', 'step'], redo: [] }],
    ['a redo that fails: it is dropped, as the redo stack was', false, 'offline', { undo: ['newest'], redo: [] }],
  ])('%s', async (_, undo, error, expected) => {
    const answer = deferred<string | null>();
    const slow = () => answer.promise;
    recordAction('step', undo ? slow : op(), undo ? op() : slow);
    if (!undo) await undoLast();
    const stepping = undo ? undoLast() : redoLast();
    await settle();
    recordAction('newest', op(), op());
    answer.resolve(error);
    expect(await stepping).toMatchObject({ error });
    expect(stackLabels()).toEqual(expected);
  });
});

describe('a removal being committed', () => {
  it('the bar goes when the commit starts; an undo then says so and leaves the step below alone', async () => {
    const below = recordAction('Marked “Open” done', op(), op());
    const belowUndo = (below as Extract<typeof below, { kind: 'action' }>).undo as jest.Mock;
    const deleted = deferred<string | null>();
    const commit = jest.fn(() => deleted.promise);
    const committed = jest.fn();
    const stop = subscribeCommits(committed);
    deferRemoval(['a'], 'Removed “Done one”', commit);
    jest.advanceTimersByTime(UNDO_MS);
    expect(commit).toHaveBeenCalledTimes(1);
    expect(barDue().due).toBe(false);
    for (const named of [undefined, newestUndo()]) {
      expect(await undoLast(named)).toMatchObject({ entry: { label: 'Removed “Done one”' }, error: COMMIT_BEGUN });
    }
    expect(belowUndo).not.toHaveBeenCalled();
    expect(withoutHidden(items)).toEqual([{ id: 'b' }, { id: 'c' }]);
    expect(committed).not.toHaveBeenCalled();
    deleted.resolve(null);
    await settle();
    expect(committed).toHaveBeenCalledTimes(1);
    expect(withoutHidden(items)).toBe(items);
    expect((await undoLast()).entry).toBe(below);
    stop();
  });

  it('a clear hides every item until it is undone or committed, also those that arrive meanwhile', async () => {
    const commit = op();
    deferRemoval(['a'], 'Cleared the checklist', commit, undefined, { everything: true });
    const arrived = [...items, { id: 'new' }];
    expect(withoutHidden(arrived)).toEqual([]);
    await undoLast();
    expect(withoutHidden(arrived)).toBe(arrived);
    await redoLast();
    expect(withoutHidden(arrived)).toEqual([]);
    jest.advanceTimersByTime(UNDO_MS);
    await settle();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(withoutHidden(arrived)).toBe(arrived);
  });
});

describe('a button names its step', () => {
  it('acts on no other one', async () => {
    const one = op();
    const first = recordAction('one', one, op());
    recordAction('two', op(), op());
    expect(await undoLast(first)).toEqual({ entry: first, error: NOT_NEWEST });
    expect(await redoLast(first)).toEqual({ entry: first, error: NOT_NEWEST });
    expect(one).not.toHaveBeenCalled();
    expect(newestUndo()?.label).toBe('two');
  });
});

describe('the end of a sign-in', () => {
  it('drops a waiting removal with its items kept, and forgets the history', () => {
    recordAction('one', op(), op());
    const { commit } = removal();
    endUserScope();
    jest.advanceTimersByTime(UNDO_MS);
    expect(commit).not.toHaveBeenCalled();
    expect(withoutHidden(items)).toBe(items);
    expect([newestUndo(), newestRedo(), barDue().due]).toEqual([null, null, false]);
  });

  it('a commit or an undo under way as it ends changes nothing of the next sign-in’s history', async () => {
    const deleted = deferred<string | null>();
    const onError = jest.fn();
    deferRemoval(['a'], 'Removed “A”', () => deleted.promise, onError);
    jest.advanceTimersByTime(UNDO_MS);
    const undone = deferred<string | null>();
    recordAction('one', () => undone.promise, op());
    const undoing = undoLast();
    endUserScope();
    recordAction('next user', op(), op());
    deleted.resolve('gone');
    undone.resolve('offline');
    await undoing;
    await settle();
    expect(onError).not.toHaveBeenCalled();
    expect([newestUndo()?.label, newestRedo()]).toEqual(['next user', null]);
  });
});

describe('the bar', () => {
  it('shows an action for 8 s', () => {
    recordAction('one', op(), op());
    expect(barDue().due).toBe(true);
    jest.advanceTimersByTime(BAR_MS - 1);
    expect(barDue().due).toBe(true);
    jest.advanceTimersByTime(1);
    expect(barDue().due).toBe(false);
  });

  it('shows a removal until it commits', async () => {
    removal();
    jest.advanceTimersByTime(UNDO_MS - 1);
    expect(barDue()).toEqual({ due: true, until: null });
    jest.advanceTimersByTime(1);
    await Promise.resolve();
    expect(barDue().due).toBe(false);
  });

  it('goes when a newer entry is recorded or it is dismissed, and shows again after an undo', async () => {
    recordAction('one', op(), op());
    recordAction('two', op(), op());
    hideUndoBar();
    expect(barDue().due).toBe(false);
    jest.advanceTimersByTime(BAR_MS + 1);
    await undoLast();
    expect(barDue().due).toBe(true);
    expect(newestUndo()?.label).toBe('one');
  });
});

describe('undo keys', () => {
  const key = (k: string, mods: Partial<KeyboardEventInit> = {}) =>
    new KeyboardEvent('keydown', { key: k, cancelable: true, ...mods });
  it.each([
    ['Ctrl+Z', key('z', { ctrlKey: true }), 'undo'],
    ['Cmd+Z', key('z', { metaKey: true }), 'undo'],
    ['Ctrl+Shift+Z', key('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Cmd+Shift+Z', key('Z', { metaKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Y', key('y', { ctrlKey: true }), 'redo'],
    ['Cmd+Y', key('y', { metaKey: true }), null],
    ['Ctrl+Alt+Z', key('z', { ctrlKey: true, altKey: true }), null],
    ['Z alone', key('z'), null],
    ['Ctrl+X', key('x', { ctrlKey: true }), null],
  ])('%s', (_, event, expected) => {
    expect(undoKeyOf(event)).toBe(expected);
  });

  it('a key something else already suppressed is left alone', () => {
    const e = key('z', { ctrlKey: true });
    e.preventDefault();
    expect(undoKeyOf(e)).toBeNull();
  });
});
