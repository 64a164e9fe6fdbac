// The item screen and the undo bar as drawn, over the mocked checklist procedures: what a failed change puts
// back, which load failure is shown, and where the bar and the past-alerts link sit.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { SafeAreaInsetsContext, SafeAreaProvider } from 'react-native-safe-area-context';

import { events, machines } from '@/backend';
import { confirm } from '@/host';
import { endUserScope } from '@/session/userScope';

import { alertEvent } from '../../alerts/__tests__/fixtures';
import { css, hex } from '../../testing/style';
import { LIGHT_COLORS } from '../../ui';
import { ItemScreen } from '../ItemScreen';
import { resetChecklistModel } from '../model';
import { barState, deferRemoval, newestRedo, newestUndo, recordAction, resetUndo, undoLast } from '../undo';
import { UndoBar } from '../UndoBar';
import { useItemScreen } from '../useItemScreen';
import { api, fail, ok } from './backendMock';
import { deferred, item } from './fixtures';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({ confirm: jest.fn() }));
// The screen's load, as its poll would run it.
const mockPoll: { load?: () => Promise<void> } = {};
jest.mock('@/live', () => ({
  useLivePoll: (load: () => Promise<void>) => void (mockPoll.load = load),
  relayLive: jest.fn(),
}));
const mockRouter = { push: jest.fn(), back: jest.fn(), replace: jest.fn(), canGoBack: () => true };
jest.mock('expo-router', () => {
  const { useEffect } = require('react');
  return {
    useLocalSearchParams: () => ({ id: 'a' }),
    useNavigation: () => ({ setOptions: () => undefined }),
    useRouter: () => mockRouter,
    useFocusEffect: (effect: () => void) => useEffect(effect, [effect]),
  };
});

const selectMachines = machines.selectMachines as jest.Mock;
const flush = () => act(async () => {});
// The notice on the screen, not the words the page's live region says a moment later.
const onScreen = { ignore: '[aria-live], script, style' };
jest.setTimeout(30_000);

const alert = alertEvent;

const insets = (bottom: number) => ({
  frame: { x: 0, y: 0, width: 800, height: 600 },
  insets: { top: 0, left: 0, right: 0, bottom },
});

const consoleError = console.error;

beforeEach(() => {
  jest.resetAllMocks();
  // Under Jest the gesture library sees the swipe row's callbacks without the worklet transform, and says so.
  jest.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    if (!String(args[0]).startsWith('[react-native-gesture-handler] Some of the callbacks')) consoleError(...args);
  });
  resetChecklistModel();
  resetUndo();
  // Errors kept for a screen, such as a write's on an item, are the user's: each test is a sign-in of its own.
  endUserScope();
  selectMachines.mockResolvedValue({ data: [], error: null });
  api.itemAlerts.mockResolvedValue(ok([]));
  api.itemOrder.mockResolvedValue(ok([]));
});

async function openItem(fields = {}) {
  api.myChecklist.mockResolvedValue(ok([item({ id: 'a', title: 'Ship it', ...fields }), item({ id: 'b' })]));
  render(
    <SafeAreaProvider initialMetrics={insets(0)}>
      <ItemScreen />
    </SafeAreaProvider>,
  );
  // The first render loads the gesture and animation libraries, which takes a while on a busy machine.
  await screen.findByText('Ship it', undefined, { timeout: 15_000 });
  await flush();
}

const press = (name: string) => act(async () => fireEvent.click(screen.getByRole('button', { name })));

describe('the item screen puts back what a failed change showed at once', () => {
  it('a failed check: the item is open again, and the error says so', async () => {
    await openItem();
    const answer = deferred<unknown>();
    api.setChecked.mockReturnValueOnce(answer.promise);
    await press('Mark done');
    expect(screen.getByRole('button', { name: 'Reopen' })).toBeTruthy();
    await act(async () => answer.resolve(fail('permission denied')));
    expect(screen.getByRole('button', { name: 'Mark done' })).toBeTruthy();
    expect(screen.getByText(/^Couldn't mark it done/, onScreen)).toBeTruthy();
    expect(newestUndo()).toBeNull();
  });

  it('a failed tag: the chip is unset again', async () => {
    await openItem({ tags: { verify: 'off' } });
    const answer = deferred<unknown>();
    api.setTag.mockReturnValueOnce(answer.promise);
    // A set chip is filled with the tint colour.
    const filled = () => hex(css(screen.getByRole('button', { name: 'Waiting to verify' })).backgroundColor);
    expect(filled()).not.toBe(LIGHT_COLORS.tint);
    await press('Waiting to verify');
    expect(filled()).toBe(LIGHT_COLORS.tint);
    await act(async () => answer.resolve(fail('nope')));
    expect(filled()).not.toBe(LIGHT_COLORS.tint);
    expect(screen.getByText(/^Couldn't change the tag/, onScreen)).toBeTruthy();
    expect(newestUndo()).toBeNull();
  });

  it('a failed archive of its open alert: the alert is open again, and the error stays through the load that follows', async () => {
    api.itemAlerts.mockResolvedValue(ok([alert({ id: 'e1' })]));
    await openItem();
    (confirm as jest.Mock).mockImplementation((_title, _message, _label, yes: () => void) => yes());
    (events.updateArchivedAt as jest.Mock).mockResolvedValueOnce('permission denied');
    const loads = api.myChecklist.mock.calls.length;
    await press('Archive the open alert');
    await flush();
    expect(api.myChecklist).toHaveBeenCalledTimes(loads + 1);
    expect(screen.getByText("Couldn't archive: permission denied", onScreen)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Archive the open alert' })).toBeTruthy();
  });

  it.each([
    ['rename', 'Item title', api.rename],
    ['note', 'Note on this item', api.setNote],
  ])(
    'a failed %s, with a load answered while it was saved: leaving the field again saves it again',
    async (what, label, write) => {
      await openItem();
      if (what === 'rename') await press('Rename');
      const answer = deferred<unknown>();
      write.mockReturnValueOnce(answer.promise).mockResolvedValueOnce(ok('Shipped'));
      fireEvent.change(screen.getByLabelText(label), { target: { value: 'Shipped' } });
      await act(async () => fireEvent.blur(screen.getByLabelText(label)));
      // The load shows the value as it was sent, the write being under way.
      await act(async () => mockPoll.load!());
      await act(async () => answer.resolve(fail('offline')));
      expect(screen.getByText(/: offline$/, onScreen)).toBeTruthy();
      await act(async () => fireEvent.blur(screen.getByLabelText(label)));
      expect(write).toHaveBeenCalledTimes(2);
    },
  );

  it('a failed priority: the rank shown before comes back', async () => {
    await openItem();
    const answer = deferred<unknown>();
    api.saveItemOrder.mockReturnValueOnce(answer.promise);
    // The chip reads "#2"; the item's own badge, once ranked, too.
    expect(screen.getAllByText('#2')).toHaveLength(1);
    await press('Top 2 priority');
    expect(screen.getAllByText('#2')).toHaveLength(2);
    await act(async () => answer.resolve(fail('nope')));
    expect(screen.getAllByText('#2')).toHaveLength(1);
    expect(screen.getByText(/^Couldn't set the priority/, onScreen)).toBeTruthy();
    expect(newestUndo()).toBeNull();
  });
});

describe('an undo while a change is saved', () => {
  it('Ctrl+Z during a second rename’s save takes back that rename: the backend ends with the title shown', async () => {
    await openItem();
    // The backend stores a title as it is asked to; the answers wait while `held` is set.
    let stored = 'Ship it';
    let held: Promise<void> | null = null;
    api.myChecklist.mockImplementation(async () => ok([item({ id: 'a', title: stored }), item({ id: 'b' })]));
    api.rename.mockImplementation(async (_id: string, title: string) => {
      stored = title;
      await held;
      return ok(title);
    });
    const rename = async (title: string) => {
      await press('Rename');
      fireEvent.change(screen.getByLabelText('Item title'), { target: { value: title } });
      await act(async () => fireEvent.blur(screen.getByLabelText('Item title')));
    };
    await rename('One');
    expect(stored).toBe('One');
    const answer = deferred<void>();
    held = answer.promise;
    await rename('Two');
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true }));
    held = null;
    await act(async () => answer.resolve());
    await flush();
    expect(stored).toBe('One');
    expect(barState()).toMatchObject({ entry: { label: 'Renamed “One”' }, undone: true });
    expect(screen.getByText('One')).toBeTruthy();
    expect([newestUndo()?.label, newestRedo()?.label]).toEqual(['Renamed “Ship it”', 'Renamed “One”']);
  });

  it('Ctrl+Z during an archive’s save restores the alert once the archive is stored', async () => {
    api.itemAlerts.mockResolvedValue(ok([alert({ id: 'e1' })]));
    await openItem();
    (confirm as jest.Mock).mockImplementation((_title, _message, _label, yes: () => void) => yes());
    const stored = deferred<string | null>();
    (events.updateArchivedAt as jest.Mock).mockReturnValueOnce(stored.promise).mockResolvedValueOnce(null);
    await press('Archive the open alert');
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true }));
    // A load answering meanwhile has the alert as the backend still holds it: open.
    await act(async () => mockPoll.load!());
    await act(async () => stored.resolve(null));
    await flush();
    expect((events.updateArchivedAt as jest.Mock).mock.calls).toEqual([
      [['e1'], expect.any(String)],
      [['e1'], null],
    ]);
    expect(barState()).toMatchObject({ entry: { label: 'Archived an alert' }, undone: true });
    expect(screen.getByRole('button', { name: 'Archive the open alert' })).toBeTruthy();
  });
});

describe('quick presses on a tag chip', () => {
  // A set chip is filled with the tint colour.
  const filled = () =>
    hex(css(screen.getByRole('button', { name: 'Waiting to verify' })).backgroundColor) === LIGHT_COLORS.tint;

  it('show the last press while the first is saved, and each is recorded in turn', async () => {
    await openItem({ tags: { verify: 'off' } });
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    api.setTag.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    await press('Waiting to verify');
    await press('Waiting to verify');
    expect(filled()).toBe(false);
    await act(async () => first.resolve(ok({ verify: 'person' })));
    expect(filled()).toBe(false);
    await act(async () => second.resolve(ok({ verify: 'off' })));
    expect(filled()).toBe(false);
    expect(api.setTag.mock.calls).toEqual([
      ['a', 'verify', true],
      ['a', 'verify', false],
    ]);
    expect(newestUndo()?.label).toBe('Untagged “Ship it” Waiting to verify');
  });

  it('when the save carrying the last press fails, the tag as last stored comes back', async () => {
    await openItem({ tags: { verify: 'off' } });
    const first = deferred<unknown>();
    api.setTag.mockReturnValueOnce(first.promise).mockResolvedValueOnce(fail('offline'));
    await press('Waiting to verify');
    await press('Waiting to verify');
    await press('Waiting to verify');
    await act(async () => first.resolve(ok({ verify: 'person' })));
    // The second press was never sent: the third replaced it.
    expect(api.setTag.mock.calls).toEqual([
      ['a', 'verify', true],
      ['a', 'verify', true],
    ]);
    expect(filled()).toBe(true);
    expect(screen.getByText(/^Couldn't change the tag/, onScreen)).toBeTruthy();
    expect(newestUndo()?.label).toBe('Tagged “Ship it” Waiting to verify');
  });
});

describe('loading the item', () => {
  it('shows the message of the read that failed first in time', async () => {
    const alerts = deferred<unknown>();
    api.itemAlerts.mockReturnValueOnce(alerts.promise);
    selectMachines.mockResolvedValueOnce({ data: null, error: { message: 'computers unreachable' } });
    api.myChecklist.mockResolvedValue(ok([item({ id: 'a', title: 'Ship it' })]));
    render(
      <SafeAreaProvider initialMetrics={insets(0)}>
        <ItemScreen />
      </SafeAreaProvider>,
    );
    await flush();
    await act(async () => alerts.resolve(fail('alerts unreachable')));
    expect(screen.getByText("Couldn't load this item: computers unreachable", onScreen)).toBeTruthy();
  });

  it('keeps a check and a tag made after the load had the checklist and before its other reads answered', async () => {
    await openItem({ tags: { verify: 'off' } });
    const order = deferred<unknown>();
    api.itemOrder.mockReturnValueOnce(order.promise);
    const reload = act(async () => void mockPoll.load!());
    await flush();
    api.setChecked.mockResolvedValueOnce(ok(null));
    api.setTag.mockResolvedValueOnce(ok({ verify: 'person' }));
    await press('Mark done');
    await press('Waiting to verify');
    await act(async () => order.resolve(ok([])));
    await reload;
    expect(screen.getByRole('button', { name: 'Reopen' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Waiting to verify' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('an archive under way stays shown over a load that answers meanwhile, and once stored', async () => {
    api.itemAlerts.mockResolvedValue(ok([alert({ id: 'e1' })]));
    await openItem();
    (confirm as jest.Mock).mockImplementation((_title, _message, _label, yes: () => void) => yes());
    const answer = deferred<string | null>();
    (events.updateArchivedAt as jest.Mock).mockReturnValueOnce(answer.promise);
    await press('Archive the open alert');
    const archiveButton = () => screen.queryByRole('button', { name: 'Archive the open alert' });
    expect(archiveButton()).toBeNull();
    await act(async () => mockPoll.load!());
    expect(archiveButton()).toBeNull();
    await act(async () => answer.resolve(null));
    expect(archiveButton()).toBeNull();
    expect(screen.getByText('No open alerts.')).toBeTruthy();
  });

  it('sets the link to the handled and archived alerts 16 in from the sides', async () => {
    api.itemAlerts.mockResolvedValue(
      ok([alert({ id: 'e1' }), alert({ id: 'e2', resolved_at: '2025-01-01T01:00:00Z' })]),
    );
    await openItem();
    const link = screen.getByText('Show 1 handled or archived');
    expect([css(link).marginLeft, css(link).marginRight]).toEqual(['16px', '16px']);
  });
});

describe('the error notice', () => {
  const failedCheck = "Couldn't mark it done: permission denied";
  // The notice on the screen, not the words the page's live region says.
  const notice = () =>
    screen
      .queryAllByText(/^Couldn't/)
      .filter((e) => !e.closest('[aria-live]'))
      .map((e) => e.textContent);

  it('a failed change’s error stays through the loads after it, a failed one too, until the user acts again', async () => {
    await openItem({ tags: { verify: 'off' } });
    api.setChecked.mockResolvedValueOnce(fail('permission denied'));
    await press('Mark done');
    expect(notice()).toEqual([failedCheck]);
    api.myChecklist.mockResolvedValueOnce(fail('offline'));
    for (const load of ['failing', 'succeeding']) {
      await act(async () => mockPoll.load!());
      expect([load, notice()]).toEqual([load, [failedCheck]]);
    }
    api.setTag.mockResolvedValueOnce(ok({ verify: 'person' }));
    await press('Waiting to verify');
    expect(notice()).toEqual([]);
  });

  it('a failed load’s error goes with the next load that succeeds', async () => {
    await openItem();
    api.myChecklist.mockResolvedValueOnce(fail('offline'));
    await act(async () => mockPoll.load!());
    expect(notice()).toEqual(["Couldn't load this item: offline"]);
    await act(async () => mockPoll.load!());
    expect(notice()).toEqual([]);
  });
});

describe('a redo of the open item’s removal', () => {
  let hook!: ReturnType<typeof useItemScreen>;
  function Probe() {
    hook = useItemScreen('a');
    return null;
  }

  it.each([
    ['goes back from the screen while it is in front', false, 1],
    ['leaves the screen in front alone when it answers after its screen has gone', true, 0],
  ])('%s', async (_, gone, backs) => {
    api.myChecklist.mockResolvedValue(ok([item({ id: 'a', title: 'Ship it', checked_at: '2025-01-02T10:00:00Z' })]));
    deferRemoval(['a'], 'Removed “Ship it”', async () => null);
    await undoLast();
    const { unmount } = render(<Probe />);
    await flush();
    let redoing!: Promise<void>;
    act(() => {
      redoing = hook.redo();
      if (gone) unmount();
    });
    await act(async () => redoing);
    expect(mockRouter.back).toHaveBeenCalledTimes(backs);
    resetUndo();
  });
});

describe('the undo bar', () => {
  it.each([
    [0, 0, '12px'],
    [0, 34, '46px'],
    [80, 34, '92px'],
    [20, 34, '46px'],
  ])('with bottom %d over a bottom inset of %d sits %s up', (bottom, inset, expected) => {
    recordAction(
      'Renamed “x”',
      async () => null,
      async () => null,
    );
    // The web provider measures the page, whose insets are 0 here; the context carries the phone's.
    render(
      <SafeAreaInsetsContext.Provider value={insets(inset).insets}>
        <UndoBar bottom={bottom} onUndo={() => undefined} onRedo={() => undefined} />
      </SafeAreaInsetsContext.Provider>,
    );
    const label = screen.getByText('Renamed “x”');
    const layer = label.parentElement!.parentElement!;
    expect(css(layer).bottom).toBe(expected);
  });
});
