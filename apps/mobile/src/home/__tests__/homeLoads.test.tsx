// The home screen's loads against each other and against this page's writes, through the alerts model
// over mocked reads and writes: an answer older than the one shown is dropped; what was archived here, and
// a note written here, stay shown through loads begun before the backend stored them; a failed archive's
// error stays through every load until the user acts again.
import { act, render } from '@testing-library/react';

import { setArchived, setSessionNote } from '../../alerts';
import { alertEvent } from '../../alerts/__tests__/fixtures';
import type { AlertEvent } from '../../backend';
import * as backend from '../../backend';
import { deferred } from '../../checklist/__tests__/fixtures';
import { useHomeAlerts } from '../useHomeAlerts';

type Rows = { data: AlertEvent[]; error: null } | { data: null; error: { message: string } };
jest.mock('../../backend', () => ({
  events: {
    ALERT_COLUMNS: '',
    selectOpenEvents: jest.fn(),
    updateArchivedAt: jest.fn(),
    archiveOpenUpTo: jest.fn(),
    callSetSessionNote: jest.fn(),
  },
  machines: { selectMachines: async () => ({ data: [], error: null }) },
  auth: { accessToken: async () => null },
}));
jest.mock('../../host', () => ({ setOpenCount: () => undefined, confirm: () => undefined }));
jest.mock('../../live', () => ({
  LIVE_FALLBACK_MS: 300000,
  isLiveUp: () => true,
  liveId: () => null,
  relayLive: () => undefined,
  subscribeLive: () => () => undefined,
}));
jest.mock('expo-router', () => {
  const { useEffect } = require('react');
  return { useFocusEffect: (effect: () => void) => useEffect(effect, [effect]) };
});

const events = backend.events as unknown as Record<string, jest.Mock>;

let home!: ReturnType<typeof useHomeAlerts>;
function Probe() {
  home = useHomeAlerts(null, null);
  return null;
}

const at = (minute: number) => `2026-03-10T12:${String(minute).padStart(2, '0')}:00.000000+00:00`;
const old = alertEvent({ id: 'old', created_at: at(1) });
const mid = alertEvent({ id: 'mid', created_at: at(2), machine_id: 'm1', session_id: 's1' });
const top = alertEvent({ id: 'top', created_at: at(3), session_id: 's1' });
const later = alertEvent({ id: 'later', created_at: at(4) });
const ids = () => home.alerts.map((e) => e.id);
const ok = (data: AlertEvent[]): Rows => ({ data: data.map((e) => ({ ...e })), error: null });

/** Starts a load whose answer of the open alerts waits; answers its resolver. */
async function startLoad() {
  const answer = deferred<Rows>();
  events.selectOpenEvents.mockImplementationOnce(() => answer.promise).mockImplementationOnce(async () => ok([]));
  await act(async () => home.load());
  return (list: AlertEvent[] | string) =>
    act(async () => answer.resolve(typeof list === 'string' ? { data: null, error: { message: list } } : ok(list)));
}

beforeEach(async () => {
  jest.resetAllMocks();
  events.selectOpenEvents.mockImplementation(async (q: { types?: string[] }) => ok(q.types ? [] : [top, mid, old]));
  render(<Probe />);
  await act(async () => {});
  expect(ids()).toEqual(['top', 'mid', 'old']);
});

it('drops an answer older than the one shown', async () => {
  const answerOlder = await startLoad();
  const answerNewer = await startLoad();
  await answerNewer([later, top, mid, old]);
  await answerOlder([top, mid, old]);
  expect(ids()).toEqual(['later', 'top', 'mid', 'old']);
});

it('an alert the detail pane archived stays off the list through a load begun before', async () => {
  const answerBefore = await startLoad();
  events.updateArchivedAt.mockResolvedValueOnce(null);
  await act(async () => {
    await setArchived(['mid'], true);
    home.drop('mid');
  });
  await answerBefore([top, mid, old]);
  expect(ids()).toEqual(['top', 'old']);
  const answerAfter = await startLoad();
  await answerAfter([top, mid, old]);
  expect(ids()).toEqual(['top', 'mid', 'old']);
});

describe.each([
  ['one alert', () => home.archive('mid'), 'updateArchivedAt', null, ['top', 'old']],
  [
    'clear all up to the newest',
    () => home.clearUpTo(top.created_at, {}),
    'archiveOpenUpTo',
    { data: [], error: null },
    [],
  ],
  [
    'clear one computer',
    () => home.clearUpTo(top.created_at, { machineId: 'm1' }),
    'archiveOpenUpTo',
    { data: [], error: null },
    ['top', 'old'],
  ],
] as const)('archiving %s', (_, archive, write, stored, left) => {
  it('stays off the list through a load begun before the archive answered', async () => {
    const answerLoad = await startLoad();
    events[write].mockResolvedValueOnce(stored);
    await act(async () => archive());
    expect(ids()).toEqual(left);
    // The backend read before the archive landed; an alert arriving meanwhile still shows.
    await answerLoad([later, top, mid, old]);
    expect(ids()).toEqual(['later', ...left]);
  });

  it('a load begun after it answered shows what the backend holds', async () => {
    events[write].mockResolvedValueOnce(stored);
    await act(async () => archive());
    const answerLoad = await startLoad();
    await answerLoad([top, mid, old]);
    expect(ids()).toEqual(['top', 'mid', 'old']);
  });

  it('a failed archive comes back with the load that follows; its error stays through loads until the user acts', async () => {
    const written = deferred<unknown>();
    events[write].mockReturnValueOnce(written.promise);
    const failed = write === 'updateArchivedAt' ? 'offline' : { data: null, error: 'offline' };
    await act(async () => archive());
    expect(ids()).toEqual(left);
    await act(async () => written.resolve(failed));
    expect(ids()).toEqual(['top', 'mid', 'old']);
    expect(events.selectOpenEvents).toHaveBeenCalledTimes(4);
    expect(home.error).toBe("Couldn't archive: offline");
    await act(async () => home.load());
    expect(home.error).toBe("Couldn't archive: offline");
    events.updateArchivedAt.mockResolvedValueOnce(null);
    await act(async () => home.archive('old'));
    expect(home.error).toBeNull();
  });
});

it('a load’s failure goes with the next load, and stands under a failed archive’s', async () => {
  const failing = await startLoad();
  await failing('offline');
  expect(home.error).toBe("Couldn't load alerts: offline");
  events.updateArchivedAt.mockResolvedValueOnce('refused');
  await act(async () => home.archive('mid'));
  expect(home.error).toBe("Couldn't archive: refused");
  await act(async () => home.load());
  expect(home.error).toBe("Couldn't archive: refused");
});

it('shows a note written here on every row of its session at once, and through a load begun before it was stored', async () => {
  const answerBefore = await startLoad();
  const note = deferred<unknown>();
  events.callSetSessionNote.mockReturnValueOnce(note.promise);
  let saved!: Promise<unknown>;
  await act(async () => {
    saved = setSessionNote('top', '  Ship the fix ');
  });
  const notes = () => home.alerts.map((e) => e.session_note);
  expect(notes()).toEqual(['Ship the fix', 'Ship the fix', null]);
  await act(async () => note.resolve({ note: 'Ship the fix', error: null }));
  await act(async () => saved);
  await answerBefore([top, mid, old]);
  expect(notes()).toEqual(['Ship the fix', 'Ship the fix', null]);
});

it('takes a failed note off the rows again', async () => {
  events.callSetSessionNote.mockResolvedValueOnce({ error: 'refused' });
  await act(async () => {
    await setSessionNote('top', 'Ship the fix');
  });
  expect(home.alerts.map((e) => e.session_note)).toEqual([null, null, null]);
});
