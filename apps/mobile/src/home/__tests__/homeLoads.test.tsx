// The home screen's loads against each other and against its archives, over mocked reads and writes:
// an answer older than the one shown is dropped, and what was archived here stays off the list until a
// load begun after the archive answered; a failed archive's error stays through the load that follows it.
import { act, render } from '@testing-library/react';

import { alertEvent } from '../../alerts/__tests__/fixtures';
import type { AlertEvent } from '../../backend';
import { deferred } from '../../checklist/__tests__/fixtures';
import { useHomeAlerts } from '../useHomeAlerts';

type Answer = { data: AlertEvent[] } | { error: string };
const mockLoadAlerts = jest.fn<Promise<Answer>, []>();
const mockSetArchived = jest.fn<Promise<string | null>, [string[], boolean]>();
const mockArchiveAllUpTo = jest.fn<Promise<string | null>, [string, object]>();
jest.mock('@/alerts', () => ({
  ...jest.requireActual('../../alerts/filters'),
  loadAlerts: () => mockLoadAlerts(),
  setArchived: (ids: string[], on: boolean) => mockSetArchived(ids, on),
  archiveAllUpTo: (upTo: string, scope: object) => mockArchiveAllUpTo(upTo, scope),
  rememberMachines: (rows: unknown[]) => rows,
}));
jest.mock('@/backend', () => ({
  machines: { selectMachines: async () => ({ data: [], error: null }) },
}));
jest.mock('@/host', () => ({ setOpenCount: () => undefined }));
jest.mock('@/live', () => ({
  LIVE_FALLBACK_MS: 300000,
  isLiveUp: () => true,
  subscribeLive: () => () => undefined,
}));
jest.mock('expo-router', () => {
  const { useEffect } = require('react');
  return { useFocusEffect: (effect: () => void) => useEffect(effect, [effect]) };
});

let home!: ReturnType<typeof useHomeAlerts>;
function Probe() {
  home = useHomeAlerts(null, null);
  return null;
}

const at = (minute: number) => `2026-03-10T12:${String(minute).padStart(2, '0')}:00.000000+00:00`;
const old = alertEvent({ id: 'old', created_at: at(1) });
const mid = alertEvent({ id: 'mid', created_at: at(2), machine_id: 'm1' });
const top = alertEvent({ id: 'top', created_at: at(3) });
const later = alertEvent({ id: 'later', created_at: at(4) });
const ids = () => home.alerts.map((e) => e.id);

/** Starts a load whose answer waits; answers its resolver. */
async function startLoad() {
  const answer = deferred<Answer>();
  mockLoadAlerts.mockReturnValueOnce(answer.promise);
  await act(async () => home.load());
  return (list: AlertEvent[]) => act(async () => answer.resolve({ data: list }));
}

beforeEach(async () => {
  jest.resetAllMocks();
  mockLoadAlerts.mockResolvedValue({ data: [top, mid, old] });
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
  await act(async () => home.drop('mid'));
  await answerBefore([top, mid, old]);
  expect(ids()).toEqual(['top', 'old']);
  const answerAfter = await startLoad();
  await answerAfter([top, mid, old]);
  expect(ids()).toEqual(['top', 'mid', 'old']);
});

describe.each([
  ['one alert', () => home.archive('mid'), mockSetArchived, ['top', 'old']],
  ['clear all up to the newest', () => home.clearUpTo(top.created_at, {}), mockArchiveAllUpTo, []],
  ['clear one computer', () => home.clearUpTo(top.created_at, { machineId: 'm1' }), mockArchiveAllUpTo, ['top', 'old']],
] as const)('archiving %s', (_, archive, write, left) => {
  it('stays off the list through a load begun before the archive answered', async () => {
    const answerLoad = await startLoad();
    write.mockResolvedValueOnce(null);
    await act(async () => archive());
    expect(ids()).toEqual(left);
    // The backend read before the archive landed; an alert arriving meanwhile still shows.
    await answerLoad([later, top, mid, old]);
    expect(ids()).toEqual(['later', ...left]);
  });

  it('a load begun after it answered shows what the backend holds', async () => {
    write.mockResolvedValueOnce(null);
    await act(async () => archive());
    const answerLoad = await startLoad();
    await answerLoad([top, mid, old]);
    expect(ids()).toEqual(['top', 'mid', 'old']);
  });

  it('a failed archive puts it back with the load that follows, which keeps the error; the next clears it', async () => {
    const written = deferred<string | null>();
    write.mockReturnValueOnce(written.promise);
    await act(async () => archive());
    expect(ids()).toEqual(left);
    await act(async () => written.resolve('offline'));
    expect(ids()).toEqual(['top', 'mid', 'old']);
    expect(mockLoadAlerts).toHaveBeenCalledTimes(2);
    expect(home.error).toBe("Couldn't archive: offline");
    await act(async () => home.load());
    expect(home.error).toBeNull();
  });
});
