import { join } from 'node:path';

import { act, fireEvent, render, screen } from '@testing-library/react';
import { ExpoRoot } from 'expo-router';
import { requireContext } from 'expo-router/build/testing-library/context-stubs';

import { alertEvent } from '../../alerts/__tests__/fixtures';
import type { AlertEvent, Machine } from '../../backend';
import { setAppearance } from '../../ui';

// Which alert rows rendered, by alert id, since the last reset.
const mockRendered: string[] = [];
jest.mock('../../alerts/AlertRow', () => {
  const actual = jest.requireActual('../../alerts/AlertRow');
  const { memo, createElement } = jest.requireActual('react');
  const Inner = actual.AlertRow.type;
  return {
    ...actual,
    AlertRow: memo((props: { event: AlertEvent }) => {
      mockRendered.push(props.event.id);
      return createElement(Inner, props);
    }),
  };
});

jest.mock('../../session', () => ({
  ...jest.requireActual('../../session/userScope'),
  SessionProvider: ({ children }: { children: React.ReactNode }) => children,
  useSession: () => ({ session: { user: { id: 'u1' } }, isLoading: false, signOut: async () => undefined }),
  useDraftReturn: () => undefined,
}));

// The backend as the screen reads it: the open alerts (all of them for the plain query, those that need
// the user for the one by type) and the computers; every other read answers no rows.
let mockAlerts: AlertEvent[] = [];
let mockMachines: Machine[] = [];
jest.mock('../../backend/client', () => {
  const query = (table: string) => {
    let byType = false;
    const q: Record<string, unknown> = {};
    for (const method of ['select', 'is', 'eq', 'order', 'limit', 'update', 'maybeSingle']) q[method] = () => q;
    q.in = () => {
      byType = true;
      return q;
    };
    q.then = (done: (v: unknown) => void) => {
      const rows =
        table === 'machines'
          ? mockMachines
          : table === 'events'
            ? mockAlerts.filter((e) => !byType || e.type !== 'finished')
            : [];
      done({ data: rows.map((r) => ({ ...r })), error: null });
    };
    return q;
  };
  return { supabase: { auth: {}, from: query, rpc: () => query('') }, setWriteListener: () => undefined };
});

// Live notices come when the test sends them.
const mockLive = new Set<() => void>();
jest.mock('../../live', () => ({
  startLive: () => undefined,
  useLivePoll: () => undefined,
  LIVE_FALLBACK_MS: 300000,
  subscribeLive: (_kinds: string[], callback: () => void) => {
    mockLive.add(callback);
    return () => mockLive.delete(callback);
  },
  isLiveUp: () => true,
  liveId: () => null,
  relayLive: () => undefined,
}));
jest.mock('../../settings', () => jest.requireActual('../../testing/featureStubs').noSettings);
jest.mock('../../computers', () => jest.requireActual('../../testing/featureStubs').noComputers);

const appDir = join(__dirname, '../../../app');
const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();

const alert = (n: number, type: string): AlertEvent =>
  alertEvent({
    id: `a${n}`,
    type,
    project: `project ${n % 3}`,
    session_id: `s-${n}`,
    session_label: `Session ${n}`,
    duration_s: 60 + n,
    created_at: minutesAgo(n + 1),
    machine_id: 'm1',
  });

const machine = (id: string, name: string): Machine =>
  ({
    id,
    name,
    platform: 'windows',
    last_seen_at: minutesAgo(1),
    revoked_at: null,
    remote_folders: null,
  }) as Machine;

/** A live notice: the screen loads, and the test waits until what it loaded is shown. */
async function notice(shows: string) {
  mockRendered.length = 0;
  await act(async () => {
    mockLive.forEach((l) => l());
    await new Promise((r) => setTimeout(r, 50));
  });
  await screen.findByText(shows);
}

beforeEach(() => {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 400 });
  localStorage.setItem('quorvex.setup_seen.u1', '1');
  act(() => setAppearance('light'));
  // Needing the user: a0-a9; finished: a10-a39.
  mockAlerts = Array.from({ length: 40 }, (_, n) => alert(n, n < 10 ? 'needs_input' : 'finished'));
  mockMachines = [machine('m1', 'Work PC'), machine('m2', 'Studio Mac')];
});

describe('the home screen after a live notice', () => {
  it.each([
    [
      'one alert changed, and its computer seen again',
      () => {
        mockAlerts[1] = { ...mockAlerts[1], session_label: 'Renamed' };
        mockMachines[0] = { ...mockMachines[0], last_seen_at: new Date().toISOString() };
      },
      'Renamed',
      ['a1'],
    ],
    [
      'a new alert at the top',
      () => {
        mockAlerts.unshift({ ...alert(100, 'needs_input'), session_label: 'Brand new', created_at: minutesAgo(0.5) });
      },
      'Brand new',
      ['a100'],
    ],
    ['nothing changed', () => undefined, 'Alerts (40)', []],
  ])('with %s renders only the rows whose alert changed', async (_, change, shows, rendered) => {
    render(<ExpoRoot context={requireContext(appDir)} location="/" />);
    const tab = await screen.findByRole('tab', { name: /^Alerts/ });
    act(() => {
      fireEvent.click(tab);
    });
    await screen.findByText('Session 3');
    change();
    await notice(shows);
    expect(mockRendered).toEqual(rendered);
    expect(screen.getByRole('tab', { name: `Alerts (${mockAlerts.length})` })).toBeTruthy();
  });
});
