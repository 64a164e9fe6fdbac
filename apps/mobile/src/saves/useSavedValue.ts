// One value a screen loads and the user changes (a switch): its loads dated, its saves one at a time with
// the newest winning, the user's value shown over loads begun before the backend confirmed it, and the
// value last stored shown again when the newest save fails, also by a screen opened again meanwhile.
import { useCallback, useEffect, useRef, useState } from 'react';

import { newestAnswer } from './loadDates';
import type { PendingWrites, WriteOutcome } from './pendingWrites';

export type Loaded<V> = { data: V; error: null } | { data: null; error: string };

export interface SavedValue<V> {
  /** The value shown; null until the first load answers. */
  value: V | null;
  /** Loads the value with `read`; answers the error's message, or null. */
  load(read: () => Promise<Loaded<V>>): Promise<string | null>;
  /** Shows `next` at once and saves it with `send`, which answers the error's message or null. */
  save(next: V, send: (value: V) => Promise<string | null>): Promise<WriteOutcome<V>>;
}

/** The value written under `key` of `writes`, as one screen shows it. */
export function useSavedValue<V>(writes: PendingWrites<V>, key: string): SavedValue<V> {
  const [value, setValue] = useState<V | null>(null);
  const [answers] = useState(newestAnswer);
  const shown = useRef<V | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show = useCallback((next: V | null) => {
    shown.current = next;
    if (mounted.current) setValue(next);
  }, []);

  // The screen that wrote may have gone by the time the write answers.
  useEffect(
    () =>
      writes.watch(key, (outcome) => {
        if (outcome.error === undefined) show(outcome.stored);
        else if (outcome.restore !== undefined) show(outcome.restore);
      }),
    [writes, key, show],
  );

  const load = useCallback(
    async (read: () => Promise<Loaded<V>>) => {
      const mine = answers.begin();
      const { answer, over } = await writes.dates.dated(read, (answer, n) => ({ answer, over: writes.over(n) }));
      if (answer.error !== null) return answer.error;
      if (answers.take(mine)) show(over.has(key) ? (over.get(key) as V) : answer.data);
      return null;
    },
    [answers, writes, key, show],
  );

  const save = useCallback(
    async (next: V, send: (value: V) => Promise<string | null>) => {
      const before = shown.current;
      show(next);
      const outcome = await writes.write(key, next, before ?? undefined, async (v) => {
        const error = await send(v);
        return error === null ? { stored: v } : { error };
      });
      if (outcome.newest) show(outcome.error !== undefined ? (outcome.restore ?? before) : outcome.stored);
      return outcome;
    },
    [writes, key, show],
  );

  return { value, load, save };
}
