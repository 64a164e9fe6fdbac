import { cachedAlert, setArchived } from '@/alerts';
import { events, type ChecklistItem, type TagState } from '@/backend';
import { endUserScope } from '@/session/userScope';

import { alertEvent } from '../../alerts/__tests__/fixtures';

import { api, fail, ok, storedOrders } from './backendMock';
import { deferred, item } from './fixtures';
import {
  ITEM_ORDER_CHANGED,
  ITEM_ORDER_NOT_LOADED,
  PROJECT_ORDER_CHANGED,
  PROJECT_ORDER_NOT_LOADED,
  cachedChecklist,
  cachedItem,
  cachedItemAlerts,
  cachedItemOrder,
  cachedProjectOrder,
  itemRank,
  loadChecklist,
  loadItemAlerts,
  loadItemOrder,
  loadProjectOrder,
  loadedItemOrder,
  placedItemOrder,
  renameItem,
  resetChecklistModel,
  restoreItemOrder,
  restoreProjectOrder,
  saveItemOrder,
  saveProjectOrder,
  setChecked,
  setItemNote,
  setItemTag,
} from '../model';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({}));

beforeEach(() => {
  jest.resetAllMocks();
  resetChecklistModel();
});

const BACKEND_TIME = '2025-01-02T10:00:00.000Z';

describe('pending-check overlay', () => {
  it('a load begun before the write was confirmed shows the item done', async () => {
    const open = item({ id: 'a', done_suggested_at: '2025-01-01T00:00:00Z' });
    const load = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(load.promise);
    const loading = loadChecklist();
    api.setChecked.mockResolvedValueOnce(ok(null));
    expect(await setChecked('a', true)).toBeNull();
    load.resolve(ok([open]));
    const { data } = await loading;
    expect(data![0].checked_at).not.toBeNull();
    expect(data![0].checked_at).not.toBe(BACKEND_TIME);
    expect(data![0].done_suggested_at).toBeNull();
  });

  it('a load begun after the confirmation shows the backend’s time, and later loads follow the backend', async () => {
    api.setChecked.mockResolvedValueOnce(ok(null));
    await setChecked('a', true);
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', checked_at: BACKEND_TIME })]));
    expect((await loadChecklist()).data![0].checked_at).toBe(BACKEND_TIME);
    // The entry is gone: a reopen elsewhere shows.
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a' })]));
    expect((await loadChecklist()).data![0].checked_at).toBeNull();
  });

  it('check then uncheck: the first answer no longer touches the overlay', async () => {
    const first = deferred<unknown>();
    api.setChecked.mockReturnValueOnce(first.promise).mockReturnValueOnce(new Promise(() => {}));
    void setChecked('a', true);
    void setChecked('a', false);
    first.resolve(fail('boom'));
    await new Promise((r) => setTimeout(r, 0));
    expect(api.setChecked).toHaveBeenLastCalledWith('a', false);
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', checked_at: BACKEND_TIME })]));
    expect((await loadChecklist()).data![0].checked_at).toBeNull();
  });

  it('a failed check drops its entry, so the next load shows the backend’s state', async () => {
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a' })]));
    await loadChecklist();
    api.setChecked.mockResolvedValueOnce(fail('nope'));
    const pending = setChecked('a', true);
    // Applied to the cache at once, and not put back on error.
    expect(cachedChecklist()![0].checked_at).not.toBeNull();
    expect(await pending).toBe('nope');
    expect(cachedChecklist()![0].checked_at).not.toBeNull();
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a' })]));
    expect((await loadChecklist()).data![0].checked_at).toBeNull();
  });

  it('an entry that agrees with the loaded state keeps the loaded item as it is', async () => {
    api.setChecked.mockReturnValueOnce(new Promise(() => {}));
    void setChecked('a', true);
    const loaded = item({ id: 'a', checked_at: BACKEND_TIME });
    const other = item({ id: 'b' });
    api.myChecklist.mockResolvedValueOnce(ok([loaded, other]));
    const { data } = await loadChecklist();
    expect(data![0]).toBe(loaded);
    expect(data![1]).toBe(other);
  });

  it('an answer older than the cached one does not replace it, also past a confirmed check', async () => {
    const older = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(older.promise);
    const loadingOlder = loadChecklist();
    api.setChecked.mockResolvedValueOnce(ok(null));
    await setChecked('a', true);
    // Begun after the confirmation, answered first: the backend's state, and the overlay entry is done.
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', checked_at: BACKEND_TIME }), item({ id: 'b' })]));
    await loadChecklist();
    older.resolve(ok([item({ id: 'a' })]));
    const { data } = await loadingOlder;
    for (const list of [data!, cachedChecklist()!]) {
      expect(list.map((i) => [i.id, i.checked_at])).toEqual([
        ['a', BACKEND_TIME],
        ['b', null],
      ]);
    }
  });

  it('a failed load leaves the cache alone', async () => {
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a' })]));
    await loadChecklist();
    api.myChecklist.mockResolvedValueOnce(fail('offline'));
    expect(await loadChecklist()).toEqual({ data: null, error: 'offline' });
    expect(cachedChecklist()!.map((i) => i.id)).toEqual(['a']);
  });
});

describe('writes patch the cache', () => {
  it('rename and tag answers become the cached fields; a failed write changes nothing', async () => {
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', title: 'Old' })]));
    await loadChecklist();
    api.rename.mockResolvedValueOnce(ok('New title'));
    expect(await renameItem('a', ' New   title ')).toEqual({ title: 'New title' });
    api.setTag.mockResolvedValueOnce(ok({ verify: 'person' }));
    await setItemTag('a', 'verify', true);
    api.rename.mockResolvedValueOnce(fail('too long'));
    expect(await renameItem('a', 'x')).toEqual({ error: 'too long' });
    expect(cachedChecklist()![0]).toMatchObject({ title: 'New title', tags: { verify: 'person' } });
  });

  it('the item order is cached when loaded or saved', async () => {
    api.itemOrder.mockResolvedValueOnce(ok(['x', 'y']));
    await loadItemOrder();
    expect(cachedItemOrder()).toEqual(['x', 'y']);
    api.saveItemOrder.mockResolvedValueOnce(fail('no'));
    await saveItemOrder(['z']);
    expect(cachedItemOrder()).toEqual(['x', 'y']);
    api.saveItemOrder.mockResolvedValueOnce(ok(null));
    await saveItemOrder(['z']);
    expect(cachedItemOrder()).toEqual(['z']);
  });
});

describe('the item’s alerts', () => {
  it('an answer older than the one kept replaces neither the item’s alerts nor the alerts cache', async () => {
    const open = alertEvent({ id: 'e1' });
    const archived = { ...open, archived_at: '2026-03-10T13:00:00Z', session_note: 'Ship the fix' };
    const older = deferred<unknown>();
    api.itemAlerts.mockReturnValueOnce(older.promise).mockResolvedValueOnce(ok([archived]));
    const loadingOlder = loadItemAlerts('a');
    expect(await loadItemAlerts('a')).toEqual(ok([archived]));
    older.resolve(ok([open]));
    expect(await loadingOlder).toEqual(ok([archived]));
    expect(cachedItemAlerts('a')).toEqual([archived]);
    expect(cachedAlert('e1')).toMatchObject({ archived_at: archived.archived_at, session_note: 'Ship the fix' });
  });

  it('the kept alerts take an archive once the backend stored it', async () => {
    api.itemAlerts.mockResolvedValueOnce(ok([alertEvent({ id: 'e1' }), alertEvent({ id: 'e2' })]));
    await loadItemAlerts('a');
    (events.updateArchivedAt as jest.Mock).mockResolvedValueOnce(null);
    expect(await setArchived(['e1'], true)).toBeNull();
    expect(cachedItemAlerts('a')!.map((e) => [e.id, e.archived_at !== null])).toEqual([
      ['e1', true],
      ['e2', false],
    ]);
  });
});

describe('placing an item at a rank', () => {
  const list = [
    item({ id: 'p1', created_at: '2025-01-01T00:00:01Z' }),
    item({ id: 'p2', created_at: '2025-01-01T00:00:02Z' }),
    item({ id: 'p3', created_at: '2025-01-01T00:00:03Z' }),
    item({ id: 'done', checked_at: BACKEND_TIME }),
    item({ id: 'other', project: 'api' }),
  ];
  beforeEach(async () => {
    api.myChecklist.mockResolvedValueOnce(ok(list));
    api.itemOrder.mockResolvedValueOnce(ok([]));
    await Promise.all([loadChecklist(), loadItemOrder()]);
  });

  it.each([
    ['an unranked item at #1 ranks the whole project', 'p3', 1, ['other'], ['p3', 'p1', 'p2', 'other']],
    ['a ranked item moves within the order', 'p1', 3, ['p1', 'p2', 'p3'], ['p2', 'p3', 'p1']],
    ['taking the priority off', 'p2', null, ['p1', 'p2', 'p3'], ['p1', 'p3']],
    ['taking it off an item not in the order', 'p2', null, ['other'], ['other']],
    ['a done item', 'done', 1, [], null],
    ['an unknown item', 'nope', 1, [], null],
  ])('%s', (_, id, rank, order, expected) => {
    expect(placedItemOrder(id, rank, order)).toEqual(expected);
  });

  it('ranks follow the cached item order', async () => {
    api.saveItemOrder.mockResolvedValueOnce(ok(null));
    await saveItemOrder(['p3', 'p1', 'done']);
    expect([itemRank('p3'), itemRank('p1'), itemRank('p2'), itemRank('done')]).toEqual([1, 2, null, null]);
  });
});

/**
 * A backend whose saves through `saved` wait until answered; the value stored is the one answered last, as
 * when the requests reach it in that order. `valueOf` reads the value from a call's arguments, `answerOf`
 * says what a successful save answers.
 */
function slowBackend<V = string[]>(
  saved: jest.Mock,
  valueOf: (args: unknown[]) => V = (args) => args[0] as V,
  answerOf: (value: V) => unknown = () => null,
) {
  const waiting: { value: V; answer: (value: unknown) => void }[] = [];
  const backend = { stored: null as V | null, sent: [] as V[] };
  saved.mockImplementation((...args: unknown[]) => {
    const value = valueOf(args);
    backend.sent.push(value);
    const { promise, resolve } = deferred<unknown>();
    waiting.push({ value, answer: resolve });
    return promise;
  });
  const settle = ({ value, answer }: (typeof waiting)[number], message: string | null) => {
    if (message === null) backend.stored = value;
    answer(message === null ? ok(answerOf(value)) : fail(message));
  };
  const tick = () => new Promise((r) => setTimeout(r, 0));
  /** Answers every save waiting, newest first, until none waits; `error` fails the ones it names. */
  const answerAll = async (error: (value: V) => string | null = () => null) => {
    while (waiting.length > 0) {
      for (const save of waiting.splice(0).reverse()) settle(save, error(save.value));
      await tick();
    }
  };
  /** Answers the oldest save waiting. */
  const answerFirst = async () => {
    settle(waiting.shift()!, null);
    await tick();
  };
  return { backend, answerAll, answerFirst };
}

/** Loads both orders as `[]`: an order is saved only once it was loaded. */
async function loadOrders() {
  api.itemOrder.mockResolvedValueOnce(ok([]));
  api.projectOrder.mockResolvedValueOnce(ok([]));
  await Promise.all([loadItemOrder(), loadProjectOrder()]);
}

describe('saving an order', () => {
  beforeEach(loadOrders);

  describe.each([
    ['item', api.saveItemOrder, saveItemOrder],
    ['project', api.saveProjectOrder, saveProjectOrder],
  ])('the %s order', (_, saved, save) => {
    it('goes one save at a time, the newest replacing the one waiting: the last order is stored', async () => {
      const { backend, answerAll } = slowBackend(saved);
      const calls = [save(['b', 'a', 'c']), save(['b', 'c', 'a']), save(['c', 'b', 'a'])];
      expect(backend.sent).toEqual([['b', 'a', 'c']]);
      await answerAll();
      expect(await Promise.all(calls)).toEqual([null, null, null]);
      // The one in between was never sent.
      expect(backend.sent).toEqual([
        ['b', 'a', 'c'],
        ['c', 'b', 'a'],
      ]);
      expect(backend.stored).toEqual(['c', 'b', 'a']);
    });

    it('a replaced save, or one failed while a later waits, answers what the later answers; a failure does not stop the next', async () => {
      const { backend, answerAll } = slowBackend(saved);
      const calls = [save(['1']), save(['2']), save(['3']), save(['4'])];
      // The first sent fails; the later one carries its change on and is stored.
      await answerAll((order) => (order[0] === '1' ? 'offline' : null));
      expect(await Promise.all(calls)).toEqual([null, null, null, null]);
      expect(backend.stored).toEqual(['4']);

      const again = [save(['5']), save(['6'])];
      await answerAll((order) => (order[0] === '6' ? 'too long' : null));
      expect(await Promise.all(again)).toEqual([null, 'too long']);
      expect(backend.stored).toEqual(['5']);
    });

    it('a save that throws answers its message, and the saves after it still go', async () => {
      saved.mockRejectedValueOnce(new Error('network down')).mockRejectedValueOnce(new Error('still down'));
      saved.mockResolvedValueOnce(ok(null));
      const calls = [save(['1']), save(['2'])];
      expect(await Promise.all(calls)).toEqual(['still down', 'still down']);
      expect(await save(['3'])).toBeNull();
      expect(saved.mock.calls).toEqual([[['1']], [['2']], [['3']]]);
    });
  });

  it('the cached item order is the newest saved; when the newest save fails, the one last stored', async () => {
    api.itemOrder.mockResolvedValueOnce(ok(['x']));
    await loadItemOrder();
    const { answerAll } = slowBackend(api.saveItemOrder);
    const calls = [saveItemOrder(['a']), saveItemOrder(['b']), saveItemOrder(['c'])];
    expect(cachedItemOrder()).toEqual(['c']);
    await answerAll((order) => (order[0] === 'c' ? 'nope' : null));
    await Promise.all(calls);
    expect(cachedItemOrder()).toEqual(['a']);

    const last = saveItemOrder(['d']);
    await answerAll();
    await last;
    expect(cachedItemOrder()).toEqual(['d']);
  });
});

describe('the item order against loads', () => {
  const MOVED = ['b', 'a', 'c'];
  const BEFORE = ['a', 'b', 'c'];
  beforeEach(loadOrders);

  /** Begins an item-order load whose answer waits; answers it with `order`. */
  function startLoad() {
    const answer = deferred<unknown>();
    api.itemOrder.mockReturnValueOnce(answer.promise);
    const loading = loadItemOrder();
    return async (order: string[]) => {
      answer.resolve(ok(order));
      return (await loading).data;
    };
  }

  function startSave(order: string[]) {
    const answer = deferred<unknown>();
    api.saveItemOrder.mockReturnValueOnce(answer.promise);
    const saving = saveItemOrder(order);
    return async () => {
      answer.resolve(ok(null));
      return saving;
    };
  }

  it.each([
    ['begun before a save and answered after it', ['load', 'save', 'saved', 'loaded']],
    ['begun before a save and answered while it is under way', ['load', 'save', 'loaded', 'saved']],
    ['begun while a save is under way and answered after it', ['save', 'load', 'saved', 'loaded']],
    ['begun while a save is under way and answered before it', ['save', 'load', 'loaded', 'saved']],
  ])('a load %s keeps the saved order', async (_, steps) => {
    let answerLoad!: (order: string[]) => Promise<string[] | null>;
    let answerSave!: () => Promise<string | null>;
    const answered: (string[] | null)[] = [];
    for (const step of steps) {
      if (step === 'load') answerLoad = startLoad();
      if (step === 'save') answerSave = startSave(MOVED);
      if (step === 'saved') expect(await answerSave()).toBeNull();
      if (step === 'loaded') answered.push(await answerLoad(BEFORE));
    }
    expect(cachedItemOrder()).toEqual(MOVED);
    expect(answered).toEqual([MOVED]);
  });

  it('a load begun after the save answered takes the backend’s order', async () => {
    await startSave(MOVED)();
    expect(await startLoad()(['c', 'a', 'b'])).toEqual(['c', 'a', 'b']);
    expect(cachedItemOrder()).toEqual(['c', 'a', 'b']);
  });

  it('an answer older than the one taken is dropped', async () => {
    const answerOlder = startLoad();
    const answerNewer = startLoad();
    await answerNewer(MOVED);
    expect(await answerOlder(BEFORE)).toEqual(MOVED);
    expect(cachedItemOrder()).toEqual(MOVED);
  });

  it('a priority placed after a move builds on the move, whatever a load begun before it answers', async () => {
    const list = ['a', 'b', 'c', 'd'].map((id, n) => item({ id, created_at: `2025-01-01T00:00:0${n}Z` }));
    api.myChecklist.mockResolvedValueOnce(ok(list));
    await loadChecklist();
    const answerLoad = startLoad();
    await startSave(['b', 'a', 'c', 'd'])();
    await answerLoad(['a', 'b', 'c', 'd']);
    expect(placedItemOrder('c', 1)).toEqual(['c', 'b', 'a', 'd']);
  });
});

describe('an order is written only from a loaded one', () => {
  const KINDS = [
    {
      kind: 'item',
      load: loadItemOrder,
      save: saveItemOrder,
      restore: restoreItemOrder,
      cached: cachedItemOrder,
      saved: api.saveItemOrder,
      notLoaded: ITEM_ORDER_NOT_LOADED,
      changed: ITEM_ORDER_CHANGED,
      stored: (s: { items: string[] }) => s.items,
      elsewhere: (s: { items: string[] }, order: string[]) => (s.items = order),
    },
    {
      kind: 'project',
      load: loadProjectOrder,
      save: saveProjectOrder,
      restore: restoreProjectOrder,
      cached: cachedProjectOrder,
      saved: api.saveProjectOrder,
      notLoaded: PROJECT_ORDER_NOT_LOADED,
      changed: PROJECT_ORDER_CHANGED,
      stored: (s: { projects: string[] }) => s.projects,
      elsewhere: (s: { projects: string[] }, order: string[]) => (s.projects = order),
    },
  ];

  describe.each(KINDS)('the $kind order', (k) => {
    it('is not saved, nor restored, before a load of it answered', async () => {
      storedOrders(['x'], ['x']);
      expect(await k.save(['a'])).toBe(k.notLoaded);
      expect(await k.restore(['a'])).toBe(k.notLoaded);
      api.itemOrder.mockResolvedValueOnce(fail('offline'));
      api.projectOrder.mockResolvedValueOnce(fail('offline'));
      await k.load();
      expect(await k.save(['a'])).toBe(k.notLoaded);
      expect(k.saved).not.toHaveBeenCalled();
      await k.load();
      expect(await k.save(['a'])).toBeNull();
    });

    it.each([
      ['holds the order last stored: the order is put back', null, ['a', 'b'], ['a', 'b']],
      ['holds one stored elsewhere since: it stays, and the page takes it', 'changed', ['c'], ['c']],
    ])('restored while the backend %s', async (_, error, elsewhere, expected) => {
      const backend = storedOrders(['a', 'b'], ['a', 'b']);
      await k.load();
      expect(await k.save([])).toBeNull();
      if (error) k.elsewhere(backend, elsewhere);
      expect(await k.restore(['a', 'b'])).toBe(error && k.changed);
      expect([k.stored(backend), k.cached()]).toEqual([expected, expected]);
    });
  });

  it('a wait for the loaded item order: at once once loaded; else a load, whose failure it answers', async () => {
    api.itemOrder.mockResolvedValueOnce(fail('offline')).mockResolvedValueOnce(ok(['a']));
    expect(await loadedItemOrder()).toEqual({ data: null, error: 'offline' });
    expect(await loadedItemOrder()).toEqual({ data: ['a'], error: null });
    expect(await loadedItemOrder()).toEqual({ data: ['a'], error: null });
    expect(api.itemOrder).toHaveBeenCalledTimes(2);
  });
});

describe('at the end of a sign-in', () => {
  it('a save queued is not sent, and answers under way leave the next user’s caches alone', async () => {
    storedOrders(['a']);
    await loadItemOrder();
    const first = deferred<unknown>();
    api.saveItemOrder.mockReturnValueOnce(first.promise);
    const saving = [saveItemOrder(['b']), saveItemOrder(['c'])];
    const list = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(list.promise);
    const loading = loadChecklist();
    endUserScope();
    first.resolve(ok(null));
    list.resolve(ok([item({ id: 'old user' })]));
    await Promise.all([...saving, loading]);
    expect(api.saveItemOrder).toHaveBeenCalledTimes(1);
    expect([cachedItemOrder(), cachedChecklist()]).toEqual([[], null]);
  });
});

describe('pending fields', () => {
  // Each field: the write, the procedure it calls, what the backend stores from what was sent, and how the
  // field reads on an item.
  const FIELDS = [
    {
      field: 'title',
      write: (title: string) => renameItem('a', title),
      procedure: api.rename,
      stored: (sent: string) => sent.trim(),
      answer: (stored: string) => stored,
      loaded: (value: string) => ({ title: value }),
      read: (i: ChecklistItem) => i.title as string | null | undefined,
    },
    {
      field: 'note',
      write: (note: string) => setItemNote('a', note),
      procedure: api.setNote,
      stored: (sent: string) => sent.trim(),
      answer: (stored: string) => stored,
      loaded: (value: string) => ({ note: value }),
      read: (i: ChecklistItem) => i.note,
    },
    {
      field: 'tag',
      write: (state: string) => setItemTag('a', 'verify', state !== 'off'),
      procedure: api.setTag,
      stored: (sent: string) => (sent === 'off' ? 'off' : 'person'),
      answer: (stored: string) => ({ verify: stored, waiting: 'ai' }),
      loaded: (value: string) => ({ tags: { verify: value as TagState, waiting: 'ai' as TagState } }),
      read: (i: ChecklistItem) => i.tags?.verify ?? 'off',
    },
  ];
  // Values as the user writes them (a title or note with spaces around it), and as the agent or another
  // device leave them.
  const WRITTEN = { title: ' New title ', note: ' New note ', tag: 'person' };
  const OLD = { title: 'Old title', note: 'Old note', tag: 'off' };
  const ELSEWHERE = { title: 'From elsewhere', note: 'From elsewhere', tag: 'ai' };

  const loadWith = (f: (typeof FIELDS)[number], value: string) => {
    const answer = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(answer.promise);
    const loading = loadChecklist();
    return async () => {
      answer.resolve(ok([item({ id: 'a', ...f.loaded(value) }), item({ id: 'b' })]));
      const { data } = await loading;
      return f.read(data!.find((i) => i.id === 'a')!);
    };
  };

  describe.each(FIELDS)('the $field', (f) => {
    const key = f.field as keyof typeof WRITTEN;
    const stored = f.stored(WRITTEN[key]);

    beforeEach(async () => {
      api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', ...f.loaded(OLD[key]) }), item({ id: 'b' })]));
      await loadChecklist();
    });

    it('stays as stored over a load begun before the write was confirmed; a load begun after shows the backend’s', async () => {
      const answerOlder = loadWith(f, OLD[key]);
      f.procedure.mockResolvedValueOnce(ok(f.answer(stored)));
      await f.write(WRITTEN[key]);
      const answerNewer = loadWith(f, ELSEWHERE[key]);
      expect(await answerOlder()).toBe(stored);
      expect(f.read(cachedItem('a')!)).toBe(stored);
      expect(await answerNewer()).toBe(ELSEWHERE[key]);
      // The entry is gone: a later change elsewhere shows.
      expect(await loadWith(f, OLD[key])()).toBe(OLD[key]);
    });

    it('shows the value sent while the write is under way; a failed write takes it back', async () => {
      const answer = deferred<unknown>();
      f.procedure.mockReturnValueOnce(answer.promise);
      const writing = f.write(WRITTEN[key]);
      expect(f.read(cachedItem('a')!)).toBe(WRITTEN[key]);
      expect(await loadWith(f, OLD[key])()).toBe(WRITTEN[key]);
      answer.resolve(fail('permission denied'));
      expect(await writing).toEqual({ error: 'permission denied' });
      expect(f.read(cachedItem('a')!)).toBe(OLD[key]);
      expect(await loadWith(f, ELSEWHERE[key])()).toBe(ELSEWHERE[key]);
    });
  });

  it('a write of one field leaves the others pending; a tag written keeps the tags the agent set meanwhile', async () => {
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', title: 'Old' })]));
    await loadChecklist();
    const older = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(older.promise);
    const loading = loadChecklist();
    api.rename.mockResolvedValueOnce(ok('New'));
    await renameItem('a', 'New');
    api.setTag.mockReturnValueOnce(new Promise(() => {}));
    void setItemTag('a', 'verify', true);
    older.resolve(ok([item({ id: 'a', title: 'Old', tags: { waiting: 'ai' } })]));
    await loading;
    expect(cachedItem('a')).toMatchObject({ title: 'New', tags: { verify: 'person', waiting: 'ai' } });
  });

  it('a confirmed write stays over a load begun before it while a load begun after it is still under way', async () => {
    api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', title: 'Old' }), item({ id: 'b' })]));
    await loadChecklist();
    const older = deferred<unknown>();
    api.myChecklist.mockReturnValueOnce(older.promise).mockReturnValueOnce(new Promise(() => {}));
    const loading = loadChecklist();
    api.rename.mockResolvedValueOnce(ok('New'));
    await renameItem('a', 'New');
    void loadChecklist();
    // Another write meanwhile, which puts the overlay on the cache again.
    api.setChecked.mockReturnValueOnce(new Promise(() => {}));
    void setChecked('b', true);
    older.resolve(ok([item({ id: 'a', title: 'Old' }), item({ id: 'b' })]));
    expect((await loading).data!.map((i) => [i.title, Boolean(i.checked_at)])).toEqual([
      ['New', false],
      [expect.any(String), true],
    ]);
  });
});

describe('writing one field of one item again while it is saved', () => {
  // Each field: the write, its procedure, the value a call sends, what a save answers, how the call answers
  // and how the item shows the value. Three values, the first differing from the item's own.
  const FIELDS = [
    {
      field: 'check',
      values: [true, false, true],
      write: (v: unknown) => setChecked('a', v as boolean),
      procedure: api.setChecked,
      valueOf: (args: unknown[]) => args[1],
      answerOf: () => null,
      result: () => null,
      shown: (i: ChecklistItem) => Boolean(i.checked_at),
      loaded: (v: unknown) => ({ checked_at: v ? BACKEND_TIME : null }),
    },
    {
      field: 'title',
      values: ['One', 'Two', 'Three'],
      write: (v: unknown) => renameItem('a', v as string),
      procedure: api.rename,
      valueOf: (args: unknown[]) => args[1],
      answerOf: (v: unknown) => v,
      result: (v: unknown) => ({ title: v }),
      shown: (i: ChecklistItem) => i.title,
      loaded: (v: unknown) => ({ title: v as string }),
    },
    {
      field: 'note',
      values: ['one', 'two', 'three'],
      write: (v: unknown) => setItemNote('a', v as string),
      procedure: api.setNote,
      valueOf: (args: unknown[]) => args[1],
      answerOf: (v: unknown) => v,
      result: (v: unknown) => ({ note: v }),
      shown: (i: ChecklistItem) => i.note,
      loaded: (v: unknown) => ({ note: v as string }),
    },
    {
      field: 'tag',
      values: [true, false, true],
      write: (v: unknown) => setItemTag('a', 'verify', v as boolean),
      procedure: api.setTag,
      valueOf: (args: unknown[]) => args[2],
      answerOf: (v: unknown) => ({ verify: v ? 'person' : 'off', waiting: 'ai' }),
      result: (v: unknown) => ({ tags: { verify: v ? 'person' : 'off', waiting: 'ai' } }),
      shown: (i: ChecklistItem) => i.tags?.verify === 'person',
      loaded: (v: unknown) => ({ tags: { verify: (v ? 'person' : 'off') as TagState, waiting: 'ai' as TagState } }),
    },
  ];
  const OWN = { check: false, title: 'Old', note: null, tag: false };

  describe.each(FIELDS)('the $field', (f) => {
    const [first, second, third] = f.values;
    const shown = () => f.shown(cachedItem('a')!);
    const loadedWith = async (value: unknown) => {
      api.myChecklist.mockResolvedValueOnce(ok([item({ id: 'a', ...f.loaded(value) })]));
      return f.shown((await loadChecklist()).data![0]);
    };

    beforeEach(async () => {
      await loadedWith(OWN[f.field as keyof typeof OWN]);
    });

    it('goes after the write under way, the newest replacing the one waiting: the newest is stored and shown', async () => {
      const { backend, answerAll, answerFirst } = slowBackend(f.procedure, f.valueOf, f.answerOf);
      const calls = [f.write(first), f.write(second), f.write(third)];
      expect(backend.sent).toEqual([first]);
      expect(shown()).toBe(third);
      // The first answered: what it stored does not show over the newer value still to be saved.
      await answerFirst();
      expect(shown()).toBe(third);
      await answerAll();
      // The one in between was never sent; its call answers what the save that carried it on answers.
      expect(backend.sent).toEqual([first, third]);
      expect(backend.stored).toBe(third);
      expect(await Promise.all(calls)).toEqual([f.result(first), f.result(third), f.result(third)]);
      expect(shown()).toBe(third);
      // Settled with that save: a load begun after it shows the backend's value.
      expect(await loadedWith(second)).toBe(second);
      // Nothing is under way any more: the next write goes at once.
      void f.write(first);
      expect(backend.sent).toEqual([first, third, first]);
    });

    it('when the save carrying the newest value fails, the value last stored shows', async () => {
      const { backend, answerAll } = slowBackend(f.procedure, f.valueOf, f.answerOf);
      const calls = [f.write(first), f.write(second), f.write(third)];
      let answered = 0;
      await answerAll(() => (answered++ === 0 ? null : 'offline'));
      expect(backend.stored).toBe(first);
      const error = f.field === 'check' ? 'offline' : { error: 'offline' };
      expect(await Promise.all(calls)).toEqual([f.result(first), error, error]);
      // The check overlay leaves the cache to the caller's reload; a field goes back to the value stored.
      if (f.field !== 'check') expect(shown()).toBe(first);
      expect(await loadedWith(first)).toBe(first);
    });
  });

  // The first write, the second, and the call the second makes, which must go out while the first waits.
  it.each([
    [
      'the title and the note of one item',
      () => renameItem('a', 'T'),
      () => setItemNote('a', 'N'),
      api.setNote,
      ['a', 'N'],
    ],
    [
      'two tags of one item',
      () => setItemTag('a', 'verify', true),
      () => setItemTag('a', 'release', true),
      api.setTag,
      ['a', 'release', true],
    ],
    [
      'the check and a tag of one item',
      () => setChecked('a', true),
      () => setItemTag('a', 'verify', true),
      api.setTag,
      ['a', 'verify', true],
    ],
    ['the checks of two items', () => setChecked('b', true), () => setChecked('a', true), api.setChecked, ['a', true]],
    ['the titles of two items', () => renameItem('b', 'T'), () => renameItem('a', 'T'), api.rename, ['a', 'T']],
    [
      'one tag of two items',
      () => setItemTag('b', 'verify', true),
      () => setItemTag('a', 'verify', true),
      api.setTag,
      ['a', 'verify', true],
    ],
  ])('writes of %s do not wait for each other', (_, first, second, procedure, args) => {
    for (const p of [api.setChecked, api.rename, api.setNote, api.setTag]) p.mockReturnValue(new Promise(() => {}));
    void first();
    void second();
    expect(procedure).toHaveBeenLastCalledWith(...args);
  });
});
