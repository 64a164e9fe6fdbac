import { useFocusEffect } from 'expo-router';
import { useCallback } from 'react';

import { startLivePoll, type PollDeps } from './poll';

const DEFAULT_KINDS: readonly string[] = ['checklist', 'alerts'];

function pageVisible(): boolean {
  return typeof document === 'undefined' || document.visibilityState === 'visible';
}

/**
 * Builds the hook over one live module. While the screen has the focus, `refresh` runs on notices of
 * `kinds` and on a timer of `intervalMs` whose ticks are skipped while live notices keep the data fresh.
 */
export function makeUseLivePoll(live: Pick<PollDeps, 'subscribeLive' | 'isLiveUp'>) {
  const deps: PollDeps = { ...live, now: Date.now, pageVisible };
  return function useLivePoll(
    refresh: () => void,
    intervalMs = 15000,
    enabled = true,
    kinds: readonly string[] = DEFAULT_KINDS,
  ): void {
    // Kinds are compared by their text, so a new array with the same kinds does not restart anything.
    const kindsKey = kinds.join(',');
    useFocusEffect(
      useCallback(
        () => startLivePoll(refresh, intervalMs, enabled, kindsKey === '' ? [] : kindsKey.split(','), deps),
        [refresh, intervalMs, enabled, kindsKey],
      ),
    );
  };
}
