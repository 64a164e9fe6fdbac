// Keeps what a screen holds of alerts in step with this page's writes of them.
import { useCallback, useEffect, useRef, useState } from 'react';

import { subscribeAlertWrites, withWrites, type AlertEvent, type AlertPatch } from './model';

/**
 * Hands each write the backend has stored to `stored`, to patch the alerts the screen holds; answers a
 * function giving alerts with the writes under way over them, which changes whenever those do.
 */
export function useAlertWrites(stored: (patch: AlertPatch) => void): (list: AlertEvent[]) => AlertEvent[] {
  const latest = useRef(stored);
  useEffect(() => {
    latest.current = stored;
  });
  const [writes, setWrites] = useState(0);
  useEffect(
    () =>
      subscribeAlertWrites((patch) => {
        if (patch) latest.current(patch);
        setWrites((n) => n + 1);
      }),
    [],
  );
  // A new function for each change of the writes `withWrites` reads.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useCallback((list: AlertEvent[]) => withWrites(list), [writes]);
}
