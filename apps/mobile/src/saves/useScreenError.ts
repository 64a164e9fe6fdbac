// A screen's one error notice. A load's failure says the shown data may be old, and the next load that
// succeeds takes it away. A write's failure says something the user did was not stored: no load may take
// that away, since a load shows nothing of it; it stays until the user acts again, and stands over a
// load's failure meanwhile.
import { useMemo, useState } from 'react';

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

export function useScreenError(): ScreenError {
  const [load, setLoad] = useState<string | null>(null);
  const [write, setWrite] = useState<string | null>(null);
  const actions = useMemo(
    () => ({
      loadFailed: (text: string) => setLoad(text),
      loaded: () => setLoad(null),
      writeFailed: (text: string) => setWrite(text),
      acting: () => setWrite(null),
    }),
    [],
  );
  return { text: write ?? load, ...actions };
}
