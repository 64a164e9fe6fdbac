// The wait for a sent prompt's answer, with fake timers: the poll delays, the counted seconds, a notice
// polling at once, and the end after 120 waited seconds.
import { act, render } from '@testing-library/react';
import { useState } from 'react';

const mockRead = jest.fn();
const mockLive = { up: false, subscribers: [] as (() => void)[] };
jest.mock('../../backend', () => ({ remotePrompts: { readAnswer: (id: string) => mockRead(id) } }));
jest.mock('../../live', () => ({
  isLiveUp: () => mockLive.up,
  subscribeLive: (_kinds: string[], cb: () => void) => {
    mockLive.subscribers.push(cb);
    return () => mockLive.subscribers.splice(mockLive.subscribers.indexOf(cb), 1);
  },
}));

import { usePromptWait } from '../usePromptWait';
import { sentStatus, type Sent } from '../waiting';

let latest: Sent | null = null;
function Probe({ start }: { start: Sent }) {
  const [sent, setSent] = useState<Sent | null>(start);
  latest = sent;
  usePromptWait(sent, setSent);
  return null;
}

const start: Sent = { id: 'p1', name: 'Studio Mac', link: null, error: null, waited: 0 };
const flush = () => act(async () => {});

beforeEach(() => {
  jest.useFakeTimers();
  mockLive.up = false;
  mockLive.subscribers = [];
  mockRead.mockReset().mockResolvedValue({ link: null, error: null });
});
afterEach(() => jest.useRealTimers());

it.each([
  ['without the live socket', false, 2000],
  ['with the live socket up', true, 6000],
])('polls every so often %s and counts the waited seconds', async (_, up, delay) => {
  mockLive.up = up;
  render(<Probe start={start} />);
  await act(async () => jest.advanceTimersByTime(delay - 1));
  expect(mockRead).not.toHaveBeenCalled();
  await act(async () => jest.advanceTimersByTime(1));
  await flush();
  expect(mockRead).toHaveBeenCalledTimes(1);
  expect(latest?.waited).toBeCloseTo(delay / 1000);
  await act(async () => jest.advanceTimersByTime(delay));
  await flush();
  expect(mockRead).toHaveBeenCalledTimes(2);
  expect(latest?.waited).toBeCloseTo((2 * delay) / 1000);
});

it('reads at once after a prompts notice, without counting the cancelled wait', async () => {
  mockLive.up = true;
  render(<Probe start={start} />);
  await act(async () => jest.advanceTimersByTime(1500));
  expect(mockLive.subscribers).toHaveLength(1);
  await act(async () => mockLive.subscribers[0]());
  await act(async () => jest.advanceTimersByTime(0));
  await flush();
  expect(mockRead).toHaveBeenCalledTimes(1);
  expect(latest?.waited).toBe(0);
});

it('stops at the link, unsubscribed', async () => {
  mockRead.mockResolvedValueOnce({ link: 'https://claude.ai/code/session_1', error: null });
  render(<Probe start={start} />);
  await act(async () => jest.advanceTimersByTime(2000));
  await flush();
  expect(latest?.link).toBe('https://claude.ai/code/session_1');
  expect(mockLive.subscribers).toHaveLength(0);
  await act(async () => jest.advanceTimersByTime(60_000));
  expect(mockRead).toHaveBeenCalledTimes(1);
  expect(sentStatus(latest!)).toEqual({
    tone: 'info',
    text: 'Started on Studio Mac.',
    link: 'https://claude.ai/code/session_1',
  });
});

it('gives up after 120 waited seconds of reads without an answer', async () => {
  mockRead.mockResolvedValueOnce({ link: null, error: null });
  render(<Probe start={start} />);
  for (let i = 0; i < 70; i++) {
    await act(async () => jest.advanceTimersByTime(2000));
    await flush();
  }
  expect(mockRead).toHaveBeenCalledTimes(60);
  expect(latest?.waited).toBeCloseTo(120);
  expect(sentStatus(latest!)).toEqual({
    tone: 'error',
    text: 'Studio Mac hasn’t started it. Is it awake, with quorvex watch running? A prompt it doesn’t pick up within 10 minutes is dropped.',
    link: null,
  });
});

it.each([
  [
    { ...start, error: 'folder_not_allowed' },
    { tone: 'error', text: 'folder_not_allowed', link: null },
  ],
  [
    { ...start, waited: 119.9 },
    { tone: 'info', text: 'Starting on Studio Mac…', link: null },
  ],
])('status of %j', (sent, status) => {
  expect(sentStatus(sent)).toEqual(status);
});
