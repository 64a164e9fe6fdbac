// The setup wizard's polls when their answers overlap and come out of order (fake timers, mocked backend).
import { act, render } from '@testing-library/react';

jest.mock('@/backend', () => ({
  machines: { listConnected: jest.fn() },
  events: { hasFirstAlert: jest.fn() },
  pairing: { newCode: jest.fn() },
}));
jest.mock('expo-router', () => ({
  // Focused once, for the life of the probe.
  useFocusEffect: (effect: () => void | (() => void)) => {
    jest.requireActual('react').useEffect(effect, []);
  },
}));

import { useWizard, WIZARD_POLL_MS } from '../useWizard';

const backend = jest.requireMock('@/backend') as {
  machines: { listConnected: jest.Mock };
  events: { hasFirstAlert: jest.Mock };
  pairing: { newCode: jest.Mock };
};

type Rows = { data: { id: string; name: string }[] | null; error: string | null };
const mac = { id: 'm1', name: 'Studio Mac' };
const box = { id: 'm2', name: 'kitchen-box' };
const rows = (...r: { id: string; name: string }[]): Rows => ({ data: r, error: null });
const failed: Rows = { data: null, error: 'down' };

let wizard: ReturnType<typeof useWizard>;
function Probe() {
  wizard = useWizard();
  return null;
}

/** Each poll's read, answered when the test says so. */
let reads: ((answer: Rows) => Promise<void>)[];
beforeEach(() => {
  jest.useFakeTimers();
  reads = [];
  backend.machines.listConnected.mockReset().mockImplementation(
    () =>
      new Promise<Rows>((resolve) => {
        reads.push((answer) => act(async () => resolve(answer)));
      }),
  );
  backend.events.hasFirstAlert.mockReset().mockResolvedValue(false);
  backend.pairing.newCode.mockReset().mockResolvedValue({ data: null, error: 'none' });
});
afterEach(() => jest.useRealTimers());

const open = () => act(async () => void render(<Probe />));
const nextPoll = () => act(async () => void jest.advanceTimersByTime(WIZARD_POLL_MS));
const shown = () =>
  wizard.progress && {
    connected: wizard.progress.connected.map((m) => m.name),
    added: wizard.progress.added?.name ?? null,
  };

describe('the known computers', () => {
  it.each([
    ['the first poll answers first', [0, 1]],
    ['a later poll answers first', [1, 0]],
  ])('are those of the first poll sent: %s', async (_, order) => {
    await open();
    await nextPoll();
    // The new computer came between the two polls.
    const answers = [rows(mac), rows(mac, box)];
    for (const i of order) await reads[i](answers[i]);
    await nextPoll();
    await reads[2](rows(mac, box));
    expect(shown()).toEqual({ connected: ['Studio Mac'], added: 'kitchen-box' });
  });

  it('are those of the next poll sent when the first one fails', async () => {
    await open();
    await reads[0](failed);
    expect(shown()).toEqual({ connected: [], added: null });
    await nextPoll();
    await reads[1](rows(mac));
    await nextPoll();
    await reads[2](rows(mac, box));
    expect(shown()).toEqual({ connected: ['Studio Mac'], added: 'kitchen-box' });
  });
});

describe('an answer older than the one shown', () => {
  it('is dropped, a failed one too', async () => {
    await open();
    await reads[0](rows(mac));
    await nextPoll();
    await nextPoll();
    await reads[2](rows(mac, box));
    await reads[1](rows(mac));
    expect(shown()).toEqual({ connected: ['Studio Mac'], added: 'kitchen-box' });
    await nextPoll();
    await nextPoll();
    await reads[4](rows(mac));
    await reads[3](failed);
    expect(shown()).toEqual({ connected: ['Studio Mac'], added: null });
  });

  it('is dropped when sent before "Add another computer"', async () => {
    let alertRead!: (found: boolean) => void;
    backend.events.hasFirstAlert
      .mockResolvedValueOnce(true)
      .mockReturnValueOnce(new Promise<boolean>((resolve) => (alertRead = resolve)));
    await open();
    await reads[0](rows(mac));
    await nextPoll();
    await reads[1](rows(mac, box));
    expect(shown()).toEqual({ connected: ['Studio Mac'], added: 'kitchen-box' });
    // The next poll still reads the added computer's alerts when the user starts over.
    await nextPoll();
    await reads[2](rows(mac, box));
    await act(async () => wizard.addAnother());
    await act(async () => alertRead(true));
    expect(shown()).toEqual({ connected: ['Studio Mac', 'kitchen-box'], added: null });
  });
});
