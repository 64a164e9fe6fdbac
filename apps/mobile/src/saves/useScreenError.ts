// A screen's one error notice. A load's failure says the shown data may be old, and the next load that
// succeeds takes it away. A write's failure says something the user did was not stored: no load may take
// that away, since a load shows nothing of it; it stays until the user acts again, and stands over a
// load's failure meanwhile. A write may answer after its screen has gone: with a place (the screen, or the
// record it shows), its failure is kept for the screen showing that place then, or opened later. A failure
// that answers after its user's sign-in ended is nobody's to see.
import { useCallback, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { onUserEnd, sameUser, userScope } from '@/session/userScope';

export interface ScreenError {
  /** The notice's text, or null for none. */
  text: string | null;
  loadFailed(text: string): void;
  /** A load succeeded: a load's failure goes. */
  loaded(): void;
  writeFailed(text: string): void;
  /** The user starts another write: the failure of the last one goes. */
  acting(): void;
}

// The write failures of places, and the screens showing them.
const kept = new Map<string, string>();
const listeners = new Set<() => void>();
function keep(place: string, text: string | null): void {
  if (text === null) kept.delete(place);
  else kept.set(place, text);
  for (const heard of [...listeners]) heard();
}
function listen(heard: () => void): () => void {
  listeners.add(heard);
  return () => listeners.delete(heard);
}
// What a user failed to store is nobody's once that user's sign-in has ended.
onUserEnd(() => {
  kept.clear();
  for (const heard of [...listeners]) heard();
});

/** The error notice of a screen; `place` names what its writes change, for the screens that show it. */
export function useScreenError(place?: string): ScreenError {
  const [load, setLoad] = useState<string | null>(null);
  const [own, setOwn] = useState<string | null>(null);
  const read = useCallback(() => (place === undefined ? null : (kept.get(place) ?? null)), [place]);
  const shared = useSyncExternalStore(listen, read, read);
  // The sign-in the screen's writes are made in: the one it opened in, or the one its user last acted in.
  const begun = useRef(userScope());
  const actions = useMemo(
    () => ({
      loadFailed: (text: string) => setLoad(text),
      loaded: () => setLoad(null),
      writeFailed: (text: string) => {
        if (!sameUser(begun.current)) return;
        if (place === undefined) setOwn(text);
        else keep(place, text);
      },
      acting: () => {
        begun.current = userScope();
        if (place === undefined) setOwn(null);
        else keep(place, null);
      },
    }),
    [place],
  );
  return { text: (place === undefined ? own : shared) ?? load, ...actions };
}
