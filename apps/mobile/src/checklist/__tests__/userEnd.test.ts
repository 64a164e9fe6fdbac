// What the checklist keeps for one user ends with their sign-in: caches, overlays, the item order, queued
// saves, the undo and redo stacks and a removal still waiting. Nothing of it reaches the next user.
import { endUserScope } from '@/session/userScope';

import { api, ok } from './backendMock';
import { deferred, item } from './fixtures';
import {
  cachedChecklist,
  cachedItemOrder,
  loadChecklist,
  loadItemOrder,
  loadProjectOrder,
  resetChecklistModel,
  saveItemOrder,
  saveProjectOrder,
  setChecked,
} from '../model';
import {
  barState,
  deferRemoval,
  newestRedo,
  newestUndo,
  recordAction,
  resetUndo,
  undoLast,
  withoutHidden,
} from '../undo';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({}));

beforeEach(() => {
  jest.resetAllMocks();
  resetChecklistModel();
  resetUndo();
});

it('forgets the checklist, its overlay and the item order', async () => {
  api.myChecklist.mockResolvedValue(ok([item({ id: 'a', title: 'Secret of A' })]));
  api.itemOrder.mockResolvedValue(ok(['a']));
  api.setChecked.mockResolvedValue(ok(null));
  await Promise.all([loadChecklist(), loadItemOrder()]);
  await setChecked('a', true);
  endUserScope();
  expect(cachedChecklist()).toBeNull();
  expect(cachedItemOrder()).toEqual([]);
  // The next user's list carries no check of the first one's.
  api.myChecklist.mockResolvedValue(ok([item({ id: 'a' })]));
  expect((await loadChecklist()).data![0].checked_at).toBeNull();
});

it('never sends a save queued by a user whose sign-in ended, and its late answer touches nothing', async () => {
  const first = deferred<{ data: null; error: null }>();
  api.saveItemOrder.mockReturnValueOnce(first.promise).mockResolvedValue(ok(null));
  api.saveProjectOrder.mockResolvedValue(ok(null));
  // Orders are saved only from a loaded copy, the first user's and then the next one's.
  api.itemOrder.mockResolvedValue(ok(['a', 'b']));
  api.projectOrder.mockResolvedValue(ok([]));
  await loadItemOrder();
  const sent = saveItemOrder(['a', 'b']);
  const queued = saveItemOrder(['b', 'a']);
  endUserScope();
  await Promise.all([loadItemOrder(), loadProjectOrder()]);
  await saveItemOrder(['x']);
  await saveProjectOrder(['web']);
  first.resolve(ok(null));
  expect(await sent).toBeNull();
  expect(await queued).toMatch(/^session_ended/);
  expect(api.saveItemOrder.mock.calls).toEqual([[['a', 'b']], [['x']]]);
  expect(cachedItemOrder()).toEqual(['x']);
});

it('drops the undo history and a removal still waiting, whose items stay', async () => {
  jest.useFakeTimers();
  try {
    const commit = jest.fn(() => Promise.resolve(null));
    const undoMove = jest.fn(() => Promise.resolve(null));
    recordAction('Moved alpha to place 2', undoMove, undoMove);
    deferRemoval(['d'], 'Cleared the checklist', commit);
    recordAction('Renamed “x”', undoMove, undoMove);
    await undoLast();
    expect(newestRedo()).not.toBeNull();
    endUserScope();
    expect([newestUndo(), newestRedo(), barState()]).toEqual([null, null, null]);
    expect(withoutHidden([{ id: 'd' }])).toEqual([{ id: 'd' }]);
    await jest.advanceTimersByTimeAsync(20_000);
    expect(commit).not.toHaveBeenCalled();
    expect(await undoLast()).toEqual({ entry: null, error: null });
    expect(undoMove).toHaveBeenCalledTimes(1);
  } finally {
    jest.useRealTimers();
  }
});

it('puts an undo under way when its user’s sign-in ends on neither stack', async () => {
  const answer = deferred<string | null>();
  const op = jest.fn(() => answer.promise);
  recordAction('Moved alpha to place 2', op, op);
  const undoing = undoLast();
  endUserScope();
  answer.resolve('session_ended');
  await undoing;
  expect([newestUndo(), newestRedo(), barState()]).toEqual([null, null, null]);
});
