// Saves of one thing (an order, one field of an item) go one at a time and the newest wins. A key held, a
// double press or a quick run of undo steps asks for a save each time; sent together, they may be stored in
// another order than they were sent, leaving the backend with an in-between value. While one save is under
// way, a later one replaces what is to be sent next, so the values in between are never sent. A save asked
// for by a user whose sign-in has since ended is never sent.
import { sameUser, userScope } from '@/session/userScope';

/** What a save asked for by a user whose sign-in ended answers in place of being sent. */
export const SIGNED_IN_ENDED = 'session_ended: the sign-in this save was asked for has ended';

/** What a load notes as it begins, to tell afterwards whether a save came between. */
export interface SaveMark {
  marks: number;
  idle: boolean;
}

export interface SerialSaves<V, A> {
  /**
   * Saves `value` once the save under way has answered. A save replaced before it was sent answers what the
   * save sent in its place answers: that save carried its change on, so it stored it or failed to.
   */
  save(value: V): Promise<A>;
  mark(): SaveMark;
  /** Whether no save was under way when `mark` was taken, and none began or answered since. */
  untouched(mark: SaveMark): boolean;
}

export interface SaveHooks<V, A> {
  /** The answer of a save that threw, from the error's message. */
  thrown: (message: string) => A;
  /**
   * Whether an answer is a failure. A save that fails while a later one waits answers what that one answers:
   * the later value holds or replaces the earlier change, so whether the change is stored is decided there.
   */
  failed?: (answer: A) => boolean;
  /** Hears each value sent and its answer, `last` telling whether no later value waits to be sent. */
  answered?: (value: V, answer: A, last: boolean) => void;
  /** Called once the last save waiting has answered. */
  idle?: () => void;
}

/** The save queue of one thing. */
export function serialSaves<V, A>(send: (value: V) => Promise<A>, hooks: SaveHooks<V, A>): SerialSaves<V, A> {
  // Raised when a save is asked for and when it answers; the saves not yet answered.
  let marks = 0;
  let open = 0;
  let sending = false;
  type Waiting = { value: V; callers: ((answer: A) => void)[]; scope: number };
  let next: Waiting | null = null;

  async function run(): Promise<void> {
    sending = true;
    while (next) {
      const { value, callers, scope } = next;
      next = null;
      let answer: A;
      if (!sameUser(scope)) answer = hooks.thrown(SIGNED_IN_ENDED);
      else {
        try {
          answer = await send(value);
        } catch (e) {
          // A save that throws must not stop the ones after it.
          answer = hooks.thrown(e instanceof Error ? e.message : String(e));
        }
      }
      // What the answer says of a user whose sign-in has ended belongs to nobody now.
      if (sameUser(scope)) hooks.answered?.(value, answer, next === null);
      // Set while the save was under way, which the compiler cannot see.
      const later = next as Waiting | null;
      if (later && hooks.failed?.(answer)) later.callers.unshift(...callers);
      else for (const done of callers) done(answer);
    }
    sending = false;
    hooks.idle?.();
  }

  return {
    save(value) {
      marks++;
      open++;
      return new Promise((resolve) => {
        const done = (answer: A) => {
          marks++;
          open--;
          resolve(answer);
        };
        const scope = userScope();
        if (next) {
          next.value = value;
          next.scope = scope;
          next.callers.push(done);
        } else next = { value, callers: [done], scope };
        if (!sending) void run();
      });
    },
    mark: () => ({ marks, idle: open === 0 }),
    untouched: (mark) => mark.idle && mark.marks === marks,
  };
}

export interface KeyedSaves<A> {
  /** Runs `send` once the save under way for `key` has answered; see `SerialSaves.save`. */
  save(key: string, send: () => Promise<A>): Promise<A>;
}

/** A save queue per key (one thing each), kept while its saves are under way. */
export function keyedSaves<A>(thrown: (message: string) => A, failed?: (answer: A) => boolean): KeyedSaves<A> {
  const queues = new Map<string, SerialSaves<() => Promise<A>, A>>();
  return {
    save(key, send) {
      let queue = queues.get(key);
      if (!queue) {
        const made = serialSaves<() => Promise<A>, A>((run) => run(), {
          thrown,
          failed,
          idle: () => {
            if (queues.get(key) === made) queues.delete(key);
          },
        });
        queues.set(key, made);
        queue = made;
      }
      return queue.save(send);
    },
  };
}
