// Calls under way, by key (a row's action): a control whose call is under way says so and takes no second
// press, which would repeat an action the backend has already done, or may be doing.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface UnderWay {
  /** Whether the call of `key` is under way. */
  has(key: string): boolean;
  /** Runs `call` unless the call of `key` is under way. */
  run(key: string, call: () => Promise<unknown>): Promise<void>;
}

export function useUnderWay(): UnderWay {
  const running = useRef(new Set<string>());
  const [shown, setShown] = useState<ReadonlySet<string>>(() => new Set());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback(async (key: string, call: () => Promise<unknown>) => {
    if (running.current.has(key)) return;
    running.current.add(key);
    setShown(new Set(running.current));
    try {
      await call();
    } finally {
      running.current.delete(key);
      if (mounted.current) setShown(new Set(running.current));
    }
  }, []);
  const has = useCallback((key: string) => shown.has(key), [shown]);
  return { has, run };
}
