// Saves of one order go one at a time and the newest wins. A key held on a handle asks for a save per
// repeat; sent together, they may be stored in another order than they were sent, leaving the backend with
// an in-between order. While one save is under way, a later one replaces what is to be sent next, so the
// orders in between are never sent.

/** Sends one order; answers the error's message or null. */
export type SendOrder = (order: string[]) => Promise<string | null>;

/** What a load notes as it begins, to tell afterwards whether a save came between. */
export interface SaveMark {
  marks: number;
  idle: boolean;
}

export interface OrderSaves {
  /**
   * Saves `order` once the save under way has answered. A save replaced before it was sent answers what the
   * save sent in its place answers: that save carried its change on, so it stored it or failed to.
   */
  save(order: readonly string[]): Promise<string | null>;
  mark(): SaveMark;
  /** Whether no save was under way when `mark` was taken, and none began or answered since. */
  untouched(mark: SaveMark): boolean;
}

/**
 * The save queue of one order. `answered` hears each order sent and its outcome, `last` telling whether no
 * later order waits to be sent.
 */
export function orderSaves(
  send: SendOrder,
  answered: (order: string[], error: string | null, last: boolean) => void = () => undefined,
): OrderSaves {
  // Raised when a save is asked for and when it answers; the saves not yet answered.
  let marks = 0;
  let open = 0;
  let sending = false;
  let next: { order: string[]; callers: ((error: string | null) => void)[] } | null = null;

  async function run(): Promise<void> {
    sending = true;
    while (next) {
      const { order, callers } = next;
      next = null;
      let error: string | null;
      try {
        error = await send(order);
      } catch (e) {
        // A save that throws must not stop the ones after it.
        error = e instanceof Error ? e.message : String(e);
      }
      answered(order, error, next === null);
      for (const done of callers) done(error);
    }
    sending = false;
  }

  return {
    save(order) {
      marks++;
      open++;
      return new Promise((resolve) => {
        const done = (error: string | null) => {
          marks++;
          open--;
          resolve(error);
        };
        if (next) {
          next.order = [...order];
          next.callers.push(done);
        } else next = { order: [...order], callers: [done] };
        if (!sending) void run();
      });
    },
    mark: () => ({ marks, idle: open === 0 }),
    untouched: (mark) => mark.idle && mark.marks === marks,
  };
}
