import { api, fail, ok } from './backendMock';
import {
  BAR_MS,
  UNDO_MS,
  barDue,
  commitPending,
  deferRemoval,
  hideUndoBar,
  newestRedo,
  newestUndo,
  recordAction,
  recordCheck,
  redoLast,
  resetUndo,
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
