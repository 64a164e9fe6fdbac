// The page's one undo history for the checklist screens, and removals that wait `UNDO_MS` before anything
// is deleted so that an undo within that time deletes nothing. No React here; the hooks sit in useUndo.ts.
import { onUserEnd, sameUser, userScope } from '@/session/userScope';

import { setChecked } from './model';

export const UNDO_MS = 10_000;
export const BAR_MS = 8_000;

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
      commit: Op;
      timer: ReturnType<typeof setTimeout> | null;
    };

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
const hidden = new Set<string>();
let bar: BarState | null = null;
const subscribers = new Set<() => void>();
// Bumped on every change, so hooks can tell a change from a repeat.
let version = 0;

function changed(): void {
  version++;
  for (const s of [...subscribers]) s();
}

export function subscribeUndo(callback: () => void): () => void {
  subscribers.add(callback);
  return () => subscribers.delete(callback);
}

export const undoVersion = (): number => version;
export const newestUndo = (): UndoEntry | null => undoStack[undoStack.length - 1] ?? null;
export const newestRedo = (): UndoEntry | null => redoStack[redoStack.length - 1] ?? null;
export const barState = (): BarState | null => bar;

function record(entry: UndoEntry): void {
  undoStack.push(entry);
  // A forgotten removal on the redo stack has no timer; its items simply stay.
  redoStack.length = 0;
  bar = { entry, undone: false, at: Date.now() };
  changed();
}

export function recordCheck(id: string, checked: boolean, title: string): void {
  const label = checked ? `Marked “${title}” done` : `Reopened “${title}”`;
  record({ kind: 'check', label, id, checked: !checked });
}

export function recordAction(label: string, undo: Op, redo: Op, announced = false): void {
  record({ kind: 'action', label, undo, redo, announced });
}

function schedule(entry: Extract<UndoEntry, { kind: 'remove' }>): void {
  for (const id of entry.ids) hidden.add(id);
  entry.timer = setTimeout(() => void entry.commit(), UNDO_MS);
}

function unschedule(entry: Extract<UndoEntry, { kind: 'remove' }>): void {
  if (entry.timer !== null) clearTimeout(entry.timer);
  entry.timer = null;
  for (const id of entry.ids) hidden.delete(id);
}

/** Hides the items at once and deletes them with `commit` after `UNDO_MS`, unless undone before. */
export function deferRemoval(
  ids: readonly string[],
  label: string,
  commit: Op,
  onError?: (error: string) => void,
): void {
  if (ids.length === 0) return;
  const entry: Extract<UndoEntry, { kind: 'remove' }> = {
    kind: 'remove',
    label,
    ids: [...ids],
    timer: null,
    commit: async () => {
      if (entry.timer !== null) clearTimeout(entry.timer);
      entry.timer = null;
      const at = undoStack.indexOf(entry);
      if (at >= 0) undoStack.splice(at, 1);
      const error = await commit();
      for (const id of entry.ids) hidden.delete(id);
      changed();
      if (error !== null) onError?.(error);
      return error;
    },
  };
  schedule(entry);
  record(entry);
}

export function withoutHidden<T extends { id: string }>(items: T[]): T[] {
  return hidden.size === 0 ? items : items.filter((i) => !hidden.has(i.id));
}

export const isHidden = (id: string): boolean => hidden.has(id);

async function step(undo: boolean): Promise<UndoResult> {
  const from = undo ? undoStack : redoStack;
  const to = undo ? redoStack : undoStack;
  const entry = from.pop();
  if (!entry) return { entry: null, error: null };
  const begun = userScope();
  // Where a failed step puts its entry back. Quick steps of one field that fail together answer in the order
  // they began; pushed back, the older entry would end on top.
  const at = from.length;
  let error: string | null = null;
  let checked: boolean | undefined;
  if (entry.kind === 'remove') {
    if (undo) unschedule(entry);
    else schedule(entry);
  } else if (entry.kind === 'check') {
    checked = undo ? entry.checked : !entry.checked;
    error = await setChecked(entry.id, checked);
  } else {
    error = await (undo ? entry.undo : entry.redo)();
  }
  // The history it came from ended with its user's sign-in: the entry goes nowhere.
  if (!sameUser(begun)) return { entry, error, checked };
  if (error !== null) {
    from.splice(Math.min(at, from.length), 0, entry);
  } else {
    to.push(entry);
    bar = { entry, undone: undo, at: Date.now() };
  }
  changed();
  return { entry, error, checked };
}

export const undoLast = (): Promise<UndoResult> => step(true);
export const redoLast = (): Promise<UndoResult> => step(false);

export function hideUndoBar(): void {
  bar = null;
  changed();
}

/** Whether the bar shows at `now`, and until when (null: until something changes). */
export function barDue(now: number = Date.now()): { due: boolean; until: number | null } {
  if (!bar) return { due: false, until: null };
  const stack = bar.undone ? redoStack : undoStack;
  if (stack[stack.length - 1] !== bar.entry) return { due: false, until: null };
  if (bar.entry.kind === 'remove' && bar.entry.timer !== null) return { due: true, until: null };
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
 * Empties the history: at the end of a sign-in (a removal still waiting is dropped, its items kept), and in
 * tests.
 */
export function resetUndo(): void {
  for (const e of [...undoStack, ...redoStack]) if (e.kind === 'remove' && e.timer !== null) clearTimeout(e.timer);
  undoStack.length = 0;
  redoStack.length = 0;
  hidden.clear();
  bar = null;
  changed();
}

onUserEnd(resetUndo);
