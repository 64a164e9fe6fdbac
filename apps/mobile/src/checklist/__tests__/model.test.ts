import { api, fail, ok } from './backendMock';
import { deferred, item } from './fixtures';
import {
  cachedChecklist,
  cachedItemOrder,
  itemRank,
  loadChecklist,
  loadItemOrder,
  placedItemOrder,
  renameItem,
  resetChecklistModel,
  saveItemOrder,
  setChecked,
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
    const checking = setChecked('a', true);
    void setChecked('a', false);
    first.resolve(fail('boom'));
    expect(await checking).toBe('boom');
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
    await loadChecklist();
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
