// The user's writes of one kind of data, each under a key (a setting, one field of one record). A key's
// writes go one at a time with the newest winning; the value the user wrote is shown over the answers of
// loads that began before the backend confirmed it (the pending overlay); and when the newest write fails,
// the value last stored is there to go back to.
import { loadDates, type LoadDates } from './loadDates';
import { keyedSaves, SIGNED_IN_ENDED, type KeyedSaves } from './serialSaves';

/**
 * What one send answers: the value the backend stored, or its error's message; with `found`, what the
 * failed send learnt the backend holds now. A send may answer more (the record the backend answered);
 * every caller whose write it carried gets that too.
 */
export type Written<V> = { stored: V; error?: undefined } | { error: string; stored?: undefined; found?: V };

/**
 * What a write answers: what its send answered (or the send that carried it). `newest`: no later write of
 * its key was asked for before it answered, so its caller decides what is shown. `restore`: after a
 * failure, the value last known stored (undefined when unknown).
 */
export type WriteOutcome<V, W extends Written<V> = Written<V>> =
  | (Extract<W, { stored: V }> & { newest: boolean })
  | (Extract<W, { error: string }> & { newest: boolean; restore: V | undefined });

export interface PendingWrites<V> {
  /** The loads of the data these writes change; an answer is read through `over` with its load's number. */
  readonly dates: LoadDates;
  /**
   * Writes `value` under `key` once the write of the key under way has answered; a write replaced before
   * it was sent is not sent, and answers what the one sent in its place answers. `shown`: the value on
   * screen before, which is what the backend holds when no write of the key is under way. `send` gets the
   * value last known stored too, so that it can check the backend still holds it.
   */
  write<W extends Written<V> = Written<V>>(
    key: string,
    value: V,
    shown: V | undefined,
    send: (value: V, stored: V | undefined) => Promise<W>,
  ): Promise<WriteOutcome<V, W>>;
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

export interface PendingOptions {
  /**
   * A write that fails while a later write of its key waits answers what the later one answers: each value
   * holds the changes before it (a whole order), so whether they are stored is decided there.
   */
  carried?: boolean;
}

type Watchers<V> = Map<string, Set<(outcome: WriteOutcome<V>) => void>>;

export function pendingWrites<V>(
  dates: LoadDates = loadDates(),
  { carried = false }: PendingOptions = {},
): PendingWrites<V> {
  const fresh = (): State<V> => ({
    entries: new Map(),
    underWay: new Map(),
    queues: keyedSaves<Written<V>>(
      (error) => ({ error }),
      carried ? (answer) => answer.error !== undefined : undefined,
    ),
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
    async write<W extends Written<V>>(
      key: string,
      value: V,
      shown: V | undefined,
      send: (value: V, stored: V | undefined) => Promise<W>,
    ): Promise<WriteOutcome<V, W>> {
      const s = state;
      const run = s.underWay.get(key) ?? { count: 0, stored: shown };
      run.count++;
      s.underWay.set(key, run);
      const entry: Entry<V> = { value, settledAfter: null };
      // Entries keep the order they were last written in.
      s.entries.delete(key);
      s.entries.set(key, entry);
      const sent = async (): Promise<Written<V>> => {
        if (s !== state) return { error: SIGNED_IN_ENDED };
        const answer = await send(value, run.stored);
        // What one send learns the backend holds is known to the sends after it, whichever caller hears it.
        if (answer.error === undefined) run.stored = answer.stored;
        else if (answer.found !== undefined) run.stored = answer.found;
        return answer;
      };
      // Every send of one key is a write of the same thing, so its answers are of this type.
      const answer = (await s.queues.save(key, sent)) as W;
      if (--run.count === 0) s.underWay.delete(key);
      const newest = s === state && s.entries.get(key) === entry;
      if (answer.error !== undefined) {
        const failed = { ...answer, newest, restore: run.stored } as WriteOutcome<V, W>;
        if (newest) {
          s.entries.delete(key);
          tell(key, failed as WriteOutcome<V>);
        }
        return failed;
      }
      if (newest) {
        entry.value = answer.stored;
        entry.settledAfter = dates.begun();
        prune(s);
        tell(key, { stored: answer.stored, newest });
      }
      return { ...answer, newest } as WriteOutcome<V, W>;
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
