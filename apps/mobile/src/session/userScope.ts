// What the page keeps for one signed-in user ends with that sign-in. A module that keeps such state at module
// level (caches, queues, overlays, undo entries, timers) registers here how to drop it, so that a module added
// later cannot be forgotten at a sign-out. Work begun for one user notes the scope it began in and checks it
// before it acts, so that a late answer or a queued write never reaches the next user.
//
// This module imports nothing, so that any module of the page can use it without an import cycle.

const resets: (() => void)[] = [];
let scope = 0;

/**
 * Registers `reset`, run when the signed-in user ends (a sign-out, or another user id). Answers a function that
 * takes the registration back.
 */
export function onUserEnd(reset: () => void): () => void {
  resets.push(reset);
  return () => {
    const at = resets.indexOf(reset);
    if (at >= 0) resets.splice(at, 1);
  };
}

/** The scope work begins in; it changes each time the signed-in user ends. */
export function userScope(): number {
  return scope;
}

/** Whether the user of `begun` (a value `userScope` answered) is still the signed-in one. */
export function sameUser(begun: number): boolean {
  return begun === scope;
}

/**
 * Ends the signed-in user's scope: every registered reset runs, in the order registered. A reset that throws
 * is logged and does not keep the others from running.
 */
export function endUserScope(): void {
  scope++;
  for (const reset of [...resets]) {
    try {
      reset();
    } catch (failure) {
      console.error('A reset at the end of a sign-in failed:', failure);
    }
  }
}
