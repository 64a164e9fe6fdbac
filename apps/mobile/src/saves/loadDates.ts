// Answers dated by when their load began. Loads of one kind of data may answer in another order than they
// began, so an answer tells only what the backend held when its load began: an older one must not replace
// a newer one, nor a value the user wrote that the backend confirmed after that load began.

/** Numbers the loads of one kind of data as they begin, and knows which are still under way. */
export interface LoadDates {
  /**
   * Runs `read` as a load, then `take` with its answer and its number, while the load still counts as under
   * way (so that what a write left for it is still there); answers what `take` answers. A `read` that
   * throws ends the load and throws on.
   */
  dated<T, R>(read: () => Promise<T>, take: (answer: T, load: number) => R): Promise<R>;
  /** How many loads have begun: the loads numbered above it begin after now. */
  begun(): number;
  /** Whether a load numbered `load` or lower is still under way. */
  underWayUpTo(load: number): boolean;
}

export function loadDates(): LoadDates {
  let begun = 0;
  const underWay = new Set<number>();
  return {
    async dated(read, take) {
      const load = ++begun;
      underWay.add(load);
      try {
        return take(await read(), load);
      } finally {
        underWay.delete(load);
      }
    },
    begun: () => begun,
    underWayUpTo: (load) => [...underWay].some((n) => n <= load),
  };
}

/** The newest answer one holder (a screen, a cache) has shown, so that an older one is dropped. */
export interface NewestAnswer {
  /** A load begins: its number. */
  begin(): number;
  /** Whether the answer of load `load` is newer than every one taken so far; if so, it is taken. */
  take(load: number): boolean;
  /** Drops the answers of every load begun so far: a write of the holder's own has made them old. */
  outdate(): void;
}

export function newestAnswer(): NewestAnswer {
  let begun = 0;
  let taken = 0;
  return {
    begin: () => ++begun,
    take(load) {
      if (load <= taken) return false;
      taken = load;
      return true;
    },
    outdate() {
      taken = begun;
    },
  };
}
