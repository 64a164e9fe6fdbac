// The user's writes of one kind of data, each under a key (a setting, one field of one record). A key's
// writes go one at a time with the newest winning; the value the user wrote is shown over the answers of
// loads that began before the backend confirmed it (the pending overlay); and when the newest write fails,
// the value last stored is there to go back to.
import { loadDates, type LoadDates } from './loadDates';
import { keyedSaves, SIGNED_IN_ENDED, type KeyedSaves } from './serialSaves';

/** What one send answers: the value the backend stored, or its error's message. */
export type Written<V> = { stored: V; error?: undefined } | { error: string; stored?: undefined };

/**
 * What a write answers. `newest`: no later write of its key was asked for before it answered, so its
 * caller decides what is shown. `restore`: after a failure, the value last known stored (undefined when
 * unknown).
 */
export type WriteOutcome<V> =
  | { stored: V; error?: undefined; newest: boolean }
  | { error: string; stored?: undefined; newest: boolean; restore: V | undefined };

export interface PendingWrites<V> {
  /** The loads of the data these writes change; an answer is read through `over` with its load's number. */
  readonly dates: LoadDates;
  /**
   * Writes `value` under `key` once the write of the key under way has answered; a write replaced before
   * it was sent is not sent, and answers what the one sent in its place answers. `shown`: the value on
   * screen before, which is what the backend holds when no write of the key is under way.
   */
  write(key: string, value: V, shown: V | undefined, send: (value: V) => Promise<Written<V>>): Promise<WriteOutcome<V>>;
  /**
   * The values to show, by key, over the answer of load `load` (a number of `dates`); with `settled`, only
   * those the backend has stored, which the answer can keep as its own.
   */
  over(load: number, settled?: 'settled'): ReadonlyMap<string, V>;
  /** The values being written, not yet stored, by key: shown over whatever a screen holds. */
  pending(): ReadonlyMap<string, V>;
  /** Whether a write of `key` is under way. */
  writing(key: string): boolean;
  /**
   * Calls `heard` with what the newest write of `key` answered, for every screen showing the key: the one
   * that wrote may have gone, and another shows the key now. Answers the function that stops it.
   */
  watch(key: string, heard: (outcome: WriteOutcome<V>) => void): () => void;
  /** Forgets every value and drops the writes not yet sent (the user who wrote them has signed out). */
  reset(): void;
}

interface Entry<V> {
  value: V;
  /** The number of loads begun when the backend confirmed the write; null until then. */
  settledAfter: number | null;
}

interface State<V> {
  entries: Map<string, Entry<V>>;
  /** By key while writes of it are under way: how many, and the value last known stored. */
  underWay: Map<string, { count: number; stored: V | undefined }>;
  queues: KeyedSaves<Written<V>>;
}

type Watchers<V> = Map<string, Set<(outcome: WriteOutcome<V>) => void>>;

export function pendingWrites<V>(dates: LoadDates = loadDates()): PendingWrites<V> {
  const fresh = (): State<V> => ({
    entries: new Map(),
    underWay: new Map(),
    queues: keyedSaves<Written<V>>((error) => ({ error })),
  });
  let state = fresh();
  const watchers: Watchers<V> = new Map();
  const tell = (key: string, outcome: WriteOutcome<V>) => {
    for (const heard of [...(watchers.get(key) ?? [])]) heard(outcome);
  };

  // An entry the backend confirmed is needed only while a load begun before the confirmation is under way.
  function prune(s: State<V>): void {
    for (const [key, entry] of s.entries)
      if (entry.settledAfter !== null && !dates.underWayUpTo(entry.settledAfter)) s.entries.delete(key);
  }

  return {
    dates,
    async write(key, value, shown, send) {
      const s = state;
      const run = s.underWay.get(key) ?? { count: 0, stored: shown };
      run.count++;
      s.underWay.set(key, run);
      const entry: Entry<V> = { value, settledAfter: null };
      // Entries keep the order they were last written in.
      s.entries.delete(key);
      s.entries.set(key, entry);
      const answer = await s.queues.save(key, () =>
        s === state ? send(value) : Promise.resolve<Written<V>>({ error: SIGNED_IN_ENDED }),
      );
      if (--run.count === 0) s.underWay.delete(key);
      const newest = s === state && s.entries.get(key) === entry;
      if (answer.error !== undefined) {
        const restore = run.stored;
        const failed = { error: answer.error, newest, restore };
        if (newest) {
          s.entries.delete(key);
          tell(key, failed);
        }
        return failed;
      }
      run.stored = answer.stored;
      if (newest) {
        entry.value = answer.stored;
        entry.settledAfter = dates.begun();
        prune(s);
        tell(key, { stored: answer.stored, newest });
      }
      return { stored: answer.stored, newest };
    },
    over(load, settled) {
      const out = new Map<string, V>();
      for (const [key, entry] of state.entries)
        if (entry.settledAfter === null ? !settled : entry.settledAfter >= load) out.set(key, entry.value);
      prune(state);
      return out;
    },
    pending() {
      const out = new Map<string, V>();
      for (const [key, entry] of state.entries) if (entry.settledAfter === null) out.set(key, entry.value);
      return out;
    },
    writing: (key) => state.underWay.has(key),
    watch(key, heard) {
      const set = watchers.get(key) ?? new Set();
      set.add(heard);
      watchers.set(key, set);
      return () => {
        set.delete(heard);
        if (set.size === 0 && watchers.get(key) === set) watchers.delete(key);
      };
    },
    reset() {
      state = fresh();
    },
  };
}
