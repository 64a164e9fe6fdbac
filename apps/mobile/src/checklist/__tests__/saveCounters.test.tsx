// The checklist view's loads against its order saves and each other, over the mocked procedures: an order
// the user just set is replaced only by a load that began after its save answered; the checklist of every
// load is shown, unless a load begun later has already answered; a failed write's error stays through the
// load that follows it, and every later one, until the user acts again.
import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';

import type { ChecklistItem } from '@/backend';

import { resetChecklistModel, saveItemOrder } from '../model';
import type { ProjectGroup } from '../order';
import { resetUndo } from '../undo';
import { useChecklistView } from '../useChecklistView';
import { api, fail, ok, storedOrders } from './backendMock';
import { deferred, item } from './fixtures';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({ confirm: jest.fn() }));
jest.mock('@/live', () => ({ useLivePoll: () => undefined }));
jest.mock('expo-router', () => {
  const { useEffect } = require('react');
  return { useFocusEffect: (effect: () => void) => useEffect(effect, [effect]) };
});

let view!: ReturnType<typeof useChecklistView>;
function Probe({ refreshKey }: { refreshKey: number }) {
  view = useChecklistView(refreshKey);
  return null;
}

const web1 = item({ id: 'w1', project: 'web', title: 'Header' });
const web2 = item({ id: 'w2', project: 'web', title: 'Footer' });
const api1 = item({ id: 'a1', project: 'api', title: 'Limits' });
const extra = item({ id: 'x1', project: 'api', title: 'Arrived meanwhile' });

/** The two orders: how to move one entry, and how to read the order shown. */
const ORDERS = {
  project: {
    saved: api.saveProjectOrder,
    move: () => view.moveProject(view.shownGroups, 1, 0),
    shown: () => view.shownGroups.map((g) => g.project),
    moved: ['web', 'api'],
  },
  item: {
    saved: api.saveItemOrder,
    move: () => view.moveItem(view.shownGroups.find((g) => g.project === 'web') as ProjectGroup, 1, 0),
    shown: () => view.itemOrder,
    moved: ['w2', 'w1'],
  },
};

let key = 0;
let rerender: (ui: ReactElement) => void;

/** Starts a load of the view (a new refresh key) whose three answers wait; answers their resolvers. */
async function startLoad() {
  const answers = { list: deferred<unknown>(), projects: deferred<unknown>(), items: deferred<unknown>() };
  api.myChecklist.mockReturnValueOnce(answers.list.promise);
  api.projectOrder.mockReturnValueOnce(answers.projects.promise);
  api.itemOrder.mockReturnValueOnce(answers.items.promise);
  await act(async () => rerender(<Probe refreshKey={++key} />));
  return async (backendOrder: { projects?: string[]; items?: string[]; list?: ChecklistItem[] } = {}) => {
    await act(async () => {
      answers.list.resolve(ok(backendOrder.list ?? [web1, web2, api1, extra]));
      answers.projects.resolve(ok(backendOrder.projects ?? []));
      answers.items.resolve(ok(backendOrder.items ?? []));
    });
  };
}

/** Moves an entry of `which` order; the save waits. Answers its resolver. */
async function startSave(which: keyof typeof ORDERS) {
  const answer = deferred<unknown>();
  ORDERS[which].saved.mockReturnValueOnce(answer.promise);
  await act(async () => ORDERS[which].move());
  return () => act(async () => answer.resolve(ok(null)));
}

beforeEach(async () => {
  jest.resetAllMocks();
  resetChecklistModel();
  resetUndo();
  api.myChecklist.mockResolvedValue(ok([web1, web2, api1]));
  api.projectOrder.mockResolvedValue(ok([]));
  api.itemOrder.mockResolvedValue(ok([]));
  ({ rerender } = render(<Probe refreshKey={++key} />));
  await act(async () => {});
  expect(view.shownGroups.map((g) => g.project)).toEqual(['api', 'web']);
});

const stale = (which: keyof typeof ORDERS) => (which === 'project' ? { projects: ['api', 'web'] } : { items: ['w1'] });

describe.each(Object.keys(ORDERS) as (keyof typeof ORDERS)[])('the %s order', (which) => {
  const order = ORDERS[which];

  it('a load during which a save began and ended drops its order answer, and shows its checklist', async () => {
    const answerLoad = await startLoad();
    const answerSave = await startSave(which);
    await answerSave();
    await answerLoad(stale(which));
    expect(order.shown()).toEqual(order.moved);
    expect(view.items.map((i) => i.id)).toContain('x1');
  });

  it.each([
    ['before', true],
    ['after', false],
  ])('a load begun while a save was under way, ending %s it, drops its order answer', async (_, loadEndsFirst) => {
    const answerSave = await startSave(which);
    const answerLoad = await startLoad();
    if (loadEndsFirst) await answerLoad(stale(which));
    await answerSave();
    if (!loadEndsFirst) await answerLoad(stale(which));
    expect(order.shown()).toEqual(order.moved);
  });

  it('a load begun after the save answered takes the backend’s order', async () => {
    const answerSave = await startSave(which);
    await answerSave();
    const answerLoad = await startLoad();
    await answerLoad(stale(which));
    expect(order.shown()).toEqual(which === 'project' ? ['api', 'web'] : ['w1']);
    expect(order.saved).toHaveBeenCalledWith(order.moved);
  });
});

it('a save of one order leaves the other order of a load alone', async () => {
  const answerLoad = await startLoad();
  const answerSave = await startSave('project');
  await answerLoad({ items: ['w2'] });
  await answerSave();
  expect(view.itemOrder).toEqual(['w2']);
  expect(view.shownGroups.map((g) => g.project)).toEqual(['web', 'api']);
});

describe('loads answering out of order', () => {
  const BACKEND_TIME = '2025-01-02T10:00:00.000Z';
  const header = (list: ChecklistItem[]) => list.find((i) => i.id === 'w1')?.checked_at ?? null;

  it('a check stays shown when a load begun before it answers after one begun after it', async () => {
    const answerOlder = await startLoad();
    api.setChecked.mockResolvedValueOnce(ok(null));
    await act(async () => view.toggle(web1));
    const answerNewer = await startLoad();
    await answerNewer({ list: [{ ...web1, checked_at: BACKEND_TIME }, web2, api1, extra] });
    await answerOlder({ list: [web1, web2, api1] });
    expect(header(view.items)).toBe(BACKEND_TIME);
    expect(view.items.map((i) => i.id)).toContain('x1');
  });

  it('a check made after a load’s list answered, while its orders had not, stays shown', async () => {
    const projects = deferred<unknown>();
    const items = deferred<unknown>();
    api.myChecklist.mockResolvedValueOnce(ok([web1, web2, api1]));
    api.projectOrder.mockReturnValueOnce(projects.promise);
    api.itemOrder.mockReturnValueOnce(items.promise);
    await act(async () => rerender(<Probe refreshKey={++key} />));
    api.setChecked.mockResolvedValueOnce(ok(null));
    await act(async () => view.toggle(web1));
    await act(async () => {
      projects.resolve(ok([]));
      items.resolve(ok([]));
    });
    expect(header(view.items)).not.toBeNull();
  });

  it.each([
    [
      'project',
      { projects: ['web', 'api'] },
      { projects: ['api', 'web'] },
      () => view.shownGroups.map((g) => g.project),
    ],
    ['item', { items: ['w2', 'w1'] }, { items: ['w1'] }, () => view.itemOrder],
  ])('the %s order of the later load stays', async (_, newer, older, shown) => {
    const answerOlder = await startLoad();
    const answerNewer = await startLoad();
    await answerNewer(newer);
    const expected = shown();
    await answerOlder(older);
    expect(shown()).toEqual(expected);
    expect(expected).toEqual(Object.values(newer)[0]);
  });
});

describe('the error notice', () => {
  it('a failed check’s error stays through the loads after it, a failed one too, until the user acts again', async () => {
    api.setChecked.mockResolvedValueOnce(fail('permission denied'));
    await act(async () => view.toggle(web1));
    expect(api.myChecklist).toHaveBeenCalledTimes(2);
    expect(view.error).toBe("Couldn't mark it done: permission denied");
    expect(view.items.find((i) => i.id === 'w1')?.checked_at).toBeNull();
    api.myChecklist.mockResolvedValueOnce(fail('offline'));
    for (const load of ['failing', 'succeeding']) {
      await act(async () => rerender(<Probe refreshKey={++key} />));
      expect([load, view.error]).toEqual([load, "Couldn't mark it done: permission denied"]);
    }
    api.setChecked.mockResolvedValueOnce(ok(null));
    await act(async () => view.toggle(web2));
    expect(view.error).toBeNull();
  });

  it('a failed load’s error goes with the next load that succeeds', async () => {
    api.myChecklist.mockResolvedValueOnce(fail('offline'));
    await act(async () => rerender(<Probe refreshKey={++key} />));
    expect(view.error).toBe("Couldn't load the checklist: offline");
    await act(async () => rerender(<Probe refreshKey={++key} />));
    expect(view.error).toBeNull();
  });
});

it('a load begun before a save the item screen made, answered after it, keeps that order', async () => {
  const answerLoad = await startLoad();
  const saved = deferred<unknown>();
  api.saveItemOrder.mockReturnValueOnce(saved.promise);
  const saving = saveItemOrder(['w2', 'w1']);
  await answerLoad({ items: ['w1'] });
  expect(view.itemOrder).toEqual(['w2', 'w1']);
  await act(async () => saved.resolve(ok(null)));
  await saving;
  await answerLoad({ items: ['w1'] });
  expect(view.itemOrder).toEqual(['w2', 'w1']);
});

describe('an order that did not load', () => {
  it.each([
    ['item', api.itemOrder, "Couldn't load the priorities: offline", "Couldn't save the priority: the priorities"],
    ['project', api.projectOrder, "Couldn't load the order of the projects: offline", "Couldn't save the order: the"],
  ] as const)(
    'the %s order: the failure is said, and a move is refused with the error shown',
    async (which, read, said, refused) => {
      resetChecklistModel();
      read.mockResolvedValue(fail('offline'));
      await act(async () => rerender(<Probe refreshKey={++key} />));
      expect(view.error).toBe(said);
      await act(async () => ORDERS[which].move());
      expect(ORDERS[which].saved).not.toHaveBeenCalled();
      expect(view.error).toMatch(new RegExp(`^${refused}`));
    },
  );
});

it('Undo of “Clear item priorities” puts back the order last stored, not a moved one whose save failed', async () => {
  const backend = storedOrders(['w1', 'w2']);
  await act(async () => rerender(<Probe refreshKey={++key} />));
  expect(view.itemOrder).toEqual(['w1', 'w2']);
  api.saveItemOrder.mockResolvedValueOnce(fail('offline'));
  // The load that follows the failure answers late: the failed move is still shown.
  const reload = deferred<unknown>();
  api.itemOrder.mockReturnValueOnce(reload.promise);
  await act(async () => ORDERS.item.move());
  expect(view.itemOrder).toEqual(['w2', 'w1']);
  await act(async () => view.clearPriorities());
  expect(backend.items).toEqual([]);
  await act(async () => view.undo());
  expect(backend.items).toEqual(['w1', 'w2']);
  await act(async () => reload.resolve(ok(backend.items)));
});
