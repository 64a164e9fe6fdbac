// Polling as the fallback of live notices while a screen has the focus.
import { startLivePoll, type PollDeps } from '../poll';
import { LIVE_FALLBACK_MS } from '../relay';

function deps(over: Partial<PollDeps> = {}) {
  const callbacks: (() => void)[] = [];
  const d: PollDeps = {
    subscribeLive: jest.fn((_kinds, cb) => {
      callbacks.push(cb);
      return () => callbacks.splice(callbacks.indexOf(cb), 1);
    }),
    isLiveUp: () => false,
    now: () => Date.now(),
    pageVisible: () => true,
    ...over,
  };
  return { d, callbacks };
}

beforeEach(() => jest.useFakeTimers());
afterEach(() => jest.useRealTimers());

describe('startLivePoll', () => {
  it('polls every interval while the socket is down, and stops with its screen', () => {
    const refresh = jest.fn();
    const { d, callbacks } = deps();
    const stop = startLivePoll(refresh, 15000, true, ['checklist', 'alerts'], d);
    expect(d.subscribeLive).toHaveBeenCalledWith(['checklist', 'alerts'], expect.any(Function));
    jest.advanceTimersByTime(45000);
    expect(refresh).toHaveBeenCalledTimes(3);
    stop();
    jest.advanceTimersByTime(45000);
    expect(refresh).toHaveBeenCalledTimes(3);
    expect(callbacks).toHaveLength(0);
  });

  it('skips ticks while the socket is up until 300 s have passed since the last refresh', () => {
    const refresh = jest.fn();
    const { d, callbacks } = deps({ isLiveUp: () => true });
    startLivePoll(refresh, 15000, true, ['alerts'], d);
    jest.advanceTimersByTime(LIVE_FALLBACK_MS - 15000);
    callbacks[0]();
    expect(refresh).toHaveBeenCalledTimes(1);
    jest.advanceTimersByTime(LIVE_FALLBACK_MS - 15000);
    expect(refresh).toHaveBeenCalledTimes(1);
    jest.advanceTimersByTime(15000);
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('does not poll while the page is hidden but still refreshes on notices', () => {
    const refresh = jest.fn();
    const { d, callbacks } = deps({ pageVisible: () => false });
    startLivePoll(refresh, 15000, true, ['alerts'], d);
    jest.advanceTimersByTime(600000);
    expect(refresh).not.toHaveBeenCalled();
    callbacks[0]();
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('neither subscribes nor polls when not enabled', () => {
    const refresh = jest.fn();
    const { d } = deps();
    startLivePoll(refresh, 15000, false, ['alerts'], d);
    jest.advanceTimersByTime(600000);
    expect(d.subscribeLive).not.toHaveBeenCalled();
    expect(refresh).not.toHaveBeenCalled();
  });
});
