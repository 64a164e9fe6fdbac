// React adapters over the undo history: the newest entries, the bar while it is due, and the keys.
import { useFocusEffect } from 'expo-router';
import { useCallback, useEffect, useReducer, useSyncExternalStore } from 'react';

import {
  barDue,
  barState,
  newestRedo,
  newestUndo,
  subscribeCommits,
  subscribeUndo,
  undoVersion,
  type UndoEntry,
} from './undo';

export function useUndoStacks(): { undo: UndoEntry | null; redo: UndoEntry | null } {
  useSyncExternalStore(subscribeUndo, undoVersion, undoVersion);
  const undo = newestUndo();
  // A removal being deleted is not offered; the keys say it can no longer be undone.
  return { undo: undo?.kind === 'remove' && undo.committing ? null : undo, redo: newestRedo() };
}

export interface UndoBarInfo {
  entry: UndoEntry;
  undone: boolean;
  canUndo: boolean;
  canRedo: boolean;
}

export function useUndoBar(): UndoBarInfo | null {
  const v = useSyncExternalStore(subscribeUndo, undoVersion, undoVersion);
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const { due, until } = barDue();
  // Each mounted bar keeps its own timer, so a bar that comes up later shows only for the rest of the time.
  useEffect(() => {
    if (until === null) return;
    const timer = setTimeout(tick, Math.max(0, until - Date.now()));
    return () => clearTimeout(timer);
  }, [until, v]);
  const bar = barState();
  if (!due || !bar) return null;
  return { entry: bar.entry, undone: bar.undone, canUndo: newestUndo() !== null, canRedo: newestRedo() !== null };
}

function toTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

/** Which history key an event is, if any. */
export function undoKeyOf(e: KeyboardEvent): 'undo' | 'redo' | null {
  if (e.defaultPrevented || e.altKey || !(e.ctrlKey || e.metaKey)) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && e.ctrlKey && !e.shiftKey) return 'redo';
  return null;
}

/**
 * While the screen has the focus, Ctrl/Cmd+Z undoes and Ctrl/Cmd+Shift+Z or Ctrl+Y redoes, unless the key
 * went to a text field or the stack is empty: then the field or the engine keeps it.
 */
export function useUndoKey(undo: () => void, redo: () => void): void {
  useFocusEffect(
    useCallback(() => {
      if (typeof window === 'undefined') return;
      const onKey = (e: KeyboardEvent) => {
        const which = undoKeyOf(e);
        if (which === null || toTextField(e.target)) return;
        if ((which === 'undo' ? newestUndo() : newestRedo()) === null) return;
        e.preventDefault();
        if (which === 'undo') undo();
        else redo();
      };
      window.addEventListener('keydown', onKey);
      return () => window.removeEventListener('keydown', onKey);
    }, [undo, redo]),
  );
}

/**
 * While the screen has the focus, `load` runs after each removal's commit, so what it deleted leaves the
 * screen.
 */
export function useLoadAfterCommits(load: () => unknown): void {
  useFocusEffect(useCallback(() => subscribeCommits(() => void load()), [load]));
}
