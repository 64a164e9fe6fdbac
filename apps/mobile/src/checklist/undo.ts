// The page's one undo history for the checklist screens, and removals that wait `UNDO_MS` before anything
// is deleted so that an undo within that time deletes nothing. No React here; the hooks sit in useUndo.ts.
//
// An entry is recorded when the user makes the change, before its save has answered, so that the history
// holds the changes in the order the screen showed them and an undo takes back the newest one. An undo or
// redo is sent at once, in the order pressed: each operation writes through the model's one-at-a-time saves
// of its thing, which send it after the save under way there with the newest value winning, so a quick run
// of steps, or a step and a newer change, ends with the backend holding what the screen shows. A change
// whose save fails leaves the history. The bar names a change or a step once the backend has taken it.
import { onUserEnd, sameUser, userScope } from '@/session/userScope';

import { setChecked } from './model';

export const UNDO_MS = 10_000;
export const BAR_MS = 8_000;

/** What an undo answers for a removal whose commit has begun. */
export const COMMIT_BEGUN = 'the removal has already begun';
/** What an undo or redo answers for an entry that is no longer the newest of its stack. */
export const NOT_NEWEST = 'it can no longer be undone';

/** An operation against the backend; answers the error's message or null. */
export type Op = () => Promise<string | null>;

export type UndoEntry =
  | { kind: 'check'; label: string; id: string; /** The state to restore. */ checked: boolean }
  | {
      kind: 'action';
      label: string;
      undo: Op;
      redo: Op;
      /** The change was read out as it was made (a move from the keyboard); the bar does not say it again. */
      announced?: boolean;
    }
  | {
      kind: 'remove';
      label: string;
      ids: readonly string[];
      /** Hides every item, also those that arrive before the commit: the commit deletes them too. */
      everything: boolean;
      commit: Op;
      timer: ReturnType<typeof setTimeout> | null;
      /** The commit was sent and has not answered; it can no longer be undone. */
      committing: boolean;
    };

type Removal = Extract<UndoEntry, { kind: 'remove' }>;

export interface BarState {
  entry: UndoEntry;
  undone: boolean;
  at: number;
}

export interface UndoResult {
  entry: UndoEntry | null;
  error: string | null;
  /** For a check entry: the state the item was set to. */
  checked?: boolean;
}

const undoStack: UndoEntry[] = [];
const redoStack: UndoEntry[] = [];
// The removals that hide items: waiting for their commit, or committing.
const hiding = new Set<Removal>();
let bar: BarState | null = null;
const subscribers = new Set<() => void>();
const commitListeners = new Set<(error: string | null) => void>();
// Changes whose save failed: they are out of the history and stay out.
const failed = new WeakSet<UndoEntry>();
// Bumped on every change, so hooks can tell a change from a repeat.
let version = 0;
// Bumped on every entry recorded.
let recorded = 0;

function changed(): void {
  version++;
  for (const s of [...subscribers]) s();
}

export function subscribeUndo(callback: () => void): () => void {
  subscribers.add(callback);
  return () => subscribers.delete(callback);
}

/**
 * Calls `callback` with the error or null each time a removal's commit has answered: the items it deleted are
 * gone for good, and those it did not are back.
 */
export function subscribeCommits(callback: (error: string | null) => void): () => void {
  commitListeners.add(callback);
  return () => commitListeners.delete(callback);
}

export const undoVersion = (): number => version;
export const newestUndo = (): UndoEntry | null => undoStack[undoStack.length - 1] ?? null;
export const newestRedo = (): UndoEntry | null => redoStack[redoStack.length - 1] ?? null;
export const barState = (): BarState | null => bar;
/** The labels on each stack, newest first; for tests. */
export const stackLabels = () => ({
  undo: undoStack.map((e) => e.label).reverse(),
  redo: redoStack.map((e) => e.label).reverse(),
});

function takeOut(stack: UndoEntry[], entry: UndoEntry): boolean {
  const at = stack.indexOf(entry);
  if (at >= 0) stack.splice(at, 1);
  return at >= 0;
}

/** Shows the bar for `entry` when it is still the newest entry of the stack it is on. */
function showBar(entry: UndoEntry, undone: boolean): void {
  const stack = undone ? redoStack : undoStack;
  if (stack[stack.length - 1] !== entry) return;
  bar = { entry, undone, at: Date.now() };
  changed();
}

function record(entry: UndoEntry, saved?: Promise<string | null>): UndoEntry {
  recorded++;
  undoStack.push(entry);
  // A forgotten removal on the redo stack has no timer; its items simply stay.
  redoStack.length = 0;
  if (saved) {
    const begun = userScope();
    const answered = (error: string | null) => {
      if (!sameUser(begun)) return;
      if (error === null) return showBar(entry, false);
      failed.add(entry);
      if (takeOut(undoStack, entry) || takeOut(redoStack, entry)) changed();
    };
    void saved.then(answered, () => answered('failed'));
  } else bar = { entry, undone: false, at: Date.now() };
  changed();
  return entry;
}

/**
 * Records a `check` entry: the user set the item to `checked`, and `saved` (the write) may still be under
 * way. A write that fails takes the entry out of the history.
 */
export function recordCheck(id: string, checked: boolean, title: string, saved?: Promise<string | null>): UndoEntry {
  const label = checked ? `Marked “${title}” done` : `Reopened “${title}”`;
  return record({ kind: 'check', label, id, checked: !checked }, saved);
}

/** Records an `action` entry, its change's save `saved` maybe still under way (see `recordCheck`). */
export function recordAction(
  label: string,
  undo: Op,
  redo: Op,
  { announced = false, saved }: { announced?: boolean; saved?: Promise<string | null> } = {},
): UndoEntry {
  return record({ kind: 'action', label, undo, redo, announced }, saved);
}

function schedule(entry: Removal): void {
  hiding.add(entry);
  entry.timer = setTimeout(() => void entry.commit(), UNDO_MS);
}

function unschedule(entry: Removal): void {
  if (entry.timer !== null) clearTimeout(entry.timer);
  entry.timer = null;
  hiding.delete(entry);
}

/**
 * Hides the items at once and deletes them with `commit` after `UNDO_MS`, unless undone before. With
 * `everything`, every item is hidden until then, also those that arrive meanwhile (the commit clears all).
 */
export function deferRemoval(
  ids: readonly string[],
  label: string,
  commit: Op,
  onError?: (error: string) => void,
  { everything = false }: { everything?: boolean } = {},
): void {
  if (ids.length === 0) return;
  const entry: Removal = {
    kind: 'remove',
    label,
    ids: [...ids],
    everything,
    timer: null,
    committing: false,
    commit: async () => {
      if (entry.timer !== null) clearTimeout(entry.timer);
      entry.timer = null;
      // It stays on the stack while the backend deletes, so that an undo then says so instead of taking
      // back the step below it; the bar goes now.
      entry.committing = true;
      changed();
      const begun = userScope();
      const error = await commit();
      if (!sameUser(begun)) return error;
      entry.committing = false;
      takeOut(undoStack, entry);
      hiding.delete(entry);
      changed();
      if (error !== null) onError?.(error);
      for (const listener of [...commitListeners]) listener(error);
      return error;
    },
  };
  schedule(entry);
  record(entry);
}

export function withoutHidden<T extends { id: string }>(items: T[]): T[] {
  if (hiding.size === 0) return items;
  const ids = new Set<string>();
  for (const entry of hiding) {
    if (entry.everything) return [];
    for (const id of entry.ids) ids.add(id);
  }
  return items.filter((i) => !ids.has(i.id));
}

export const isHidden = (id: string): boolean => withoutHidden([{ id }]).length === 0;

/** Told at once when a step of an undo entry is sent, before it answers: the screen shows it from then. */
export type StepSent = (sent: { entry: UndoEntry; checked?: boolean }) => void;

async function step(undo: boolean, named?: UndoEntry | null, onSent?: StepSent): Promise<UndoResult> {
  const from = undo ? undoStack : redoStack;
  const to = undo ? redoStack : undoStack;
  const entry = from[from.length - 1] ?? null;
  // A button names its step; it never acts on another one.
  if (named && entry !== named) return { entry: named, error: named.kind === 'remove' ? COMMIT_BEGUN : NOT_NEWEST };
  if (!entry) return { entry: null, error: null };
  if (entry.kind === 'remove' && entry.committing) return { entry, error: COMMIT_BEGUN };
  from.pop();
  // Where a failed step puts its entry back. Quick steps of one field that fail together answer in the order
  // they began; pushed back, the older entry would end on top.
  const at = from.length;
  to.push(entry);
  if (entry.kind === 'remove') {
    if (undo) unschedule(entry);
    else schedule(entry);
    showBar(entry, undo);
    onSent?.({ entry });
    return { entry, error: null };
  }
  const begun = userScope();
  const since = recorded;
  const checked = entry.kind === 'check' ? (undo ? entry.checked : !entry.checked) : undefined;
  // Sent now, so that it goes out before any change made after it.
  const run = entry.kind === 'check' ? setChecked(entry.id, checked!) : (undo ? entry.undo : entry.redo)();
  changed();
  onSent?.({ entry, checked });
  const error = await run;
  if (!sameUser(begun) || failed.has(entry)) return { entry, error, checked };
  if (error === null) showBar(entry, undo);
  else if (!from.includes(entry)) {
    // The change stands (a failed undo) or stays undone (a failed redo). A failed redo's entry is dropped
    // when a newer change came meanwhile, as the redo stack was.
    takeOut(to, entry);
    if (undo || recorded === since) from.splice(Math.min(at, from.length), 0, entry);
    changed();
  }
  return { entry, error, checked };
}

/** Undoes the newest entry; `named`, the entry a button shows, must be that one. */
export const undoLast = (named?: UndoEntry | null, onSent?: StepSent): Promise<UndoResult> => step(true, named, onSent);
/** Redoes the newest undone entry; `named` as for `undoLast`. */
export const redoLast = (named?: UndoEntry | null, onSent?: StepSent): Promise<UndoResult> =>
  step(false, named, onSent);

export function hideUndoBar(): void {
  bar = null;
  changed();
}

/** Whether the bar shows at `now`, and until when (null: until something changes). */
export function barDue(now: number = Date.now()): { due: boolean; until: number | null } {
  if (!bar) return { due: false, until: null };
  const stack = bar.undone ? redoStack : undoStack;
  if (stack[stack.length - 1] !== bar.entry) return { due: false, until: null };
  if (bar.entry.kind === 'remove') {
    if (bar.entry.committing) return { due: false, until: null };
    if (bar.entry.timer !== null) return { due: true, until: null };
  }
  const until = bar.at + BAR_MS;
  return { due: now < until, until: now < until ? until : null };
}

/** Commits every waiting removal at once; the page is going away. */
export function commitPending(): void {
  for (const entry of [...undoStack]) {
    if (entry.kind === 'remove' && entry.timer !== null) void entry.commit();
  }
}

if (typeof window !== 'undefined') window.addEventListener('pagehide', commitPending);

/**
 * Empties the history: the signed-in user ended (and between tests). A removal still waiting is dropped and
 * its items kept: its commit would be sent under the next sign-in, or none.
 */
export function resetUndo(): void {
  for (const e of [...undoStack, ...redoStack]) if (e.kind === 'remove' && e.timer !== null) clearTimeout(e.timer);
  undoStack.length = 0;
  redoStack.length = 0;
  hiding.clear();
  bar = null;
  changed();
}

onUserEnd(resetUndo);
