// Who is signed in, shared with every screen; each appearance of a user id is recorded as a sign-in, and
// what belonged to a user ends with their sign-in.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { auth, type Session } from '@/backend';
import { inDesktopApp } from '@/host';

import { dropDrafts, hasDraft } from './drafts';
import { IDLE_PUSH, unregisterThisDevice, type PushState } from './push';
import { registerSignIn } from './signIns';
import { forgetThisSignIn, noteThisSignIn } from './thisSignIn';
import { endUserScope } from './userScope';
import { BACKEND_NOT_TOLD, NOT_KEPT, SIGNED_OUT_ELSEWHERE, SIGNED_OUT_WITH_DRAFT } from './wording';

export interface SessionContextValue {
  session: Session | null;
  isLoading: boolean;
  push: PushState;
  retryPush: () => void;
  signOut: () => Promise<void>;
  /** What the sign-in screen tells: why the user was signed out, or that a sign-in cannot be kept. */
  notice: string | null;
}

const SessionContext = createContext<SessionContextValue | null>(null);

const retryPush = () => {};

export function SessionProvider({ children }: { children: ReactNode }) {
  const [session, setSession] = useState<Session | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [notice, setNotice] = useState<string | null>(null);
  const user = useRef<string | null>(null);
  // A sign-out the user asked for is under way.
  const leaving = useRef(false);

  // Every change of the session passes here before the screens see it, so that whatever the ended user left
  // is gone before the next user's screens show.
  const take = useCallback((next: Session | null) => {
    const id = next?.user?.id ?? null;
    const ended = user.current;
    user.current = id;
    if (ended !== null && id !== ended) {
      endUserScope();
      if (leaving.current) {
        dropDrafts();
        setNotice(null);
      } else {
        forgetThisSignIn();
        setNotice(hasDraft(ended) ? SIGNED_OUT_WITH_DRAFT : SIGNED_OUT_ELSEWHERE);
      }
    }
    if (id !== null && id !== ended) {
      if (!hasDraft(id)) dropDrafts();
      setNotice(null);
    }
    setSession(next);
  }, []);

  useEffect(() => {
    let live = true;
    auth
      .currentSession()
      .then(
        (stored) => {
          if (!live) return;
          take(stored);
          if (!stored && inDesktopApp && !auth.sessionKeptOnDisk()) setNotice(NOT_KEPT);
        },
        () => undefined,
      )
      .finally(() => {
        if (live) setIsLoading(false);
      });
    const stop = auth.onAuthChange((_event, next) => take(next));
    return () => {
      live = false;
      stop();
    };
  }, [take]);

  // Token refreshes keep the same id, so only a new sign-in (or a stored one at start) registers.
  const userId = session?.user?.id ?? null;
  const signedIn = useRef(session);
  signedIn.current = session;
  useEffect(() => {
    if (userId === null) return;
    void registerSignIn();
    if (signedIn.current) void noteThisSignIn(signedIn.current);
  }, [userId]);

  // The page leaves the signed-in screens through the client's SIGNED_OUT event, which this window's
  // sign-out always brings, whether the backend could be told or not.
  const signOut = useCallback(async () => {
    leaving.current = true;
    try {
      await unregisterThisDevice();
      const told = await auth.signOutLocally();
      if (told) forgetThisSignIn();
      else setNotice(BACKEND_NOT_TOLD);
    } catch (failure) {
      console.warn('Sign-out failed:', failure);
    } finally {
      leaving.current = false;
    }
  }, []);

  const value = useMemo(
    () => ({ session, isLoading, push: IDLE_PUSH, retryPush, signOut, notice }),
    [session, isLoading, signOut, notice],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession must be used inside <SessionProvider>');
  return value;
}

/** The sign-in screen's notice; none outside the provider. */
export function useSessionNotice(): string | null {
  return useContext(SessionContext)?.notice ?? null;
}

/** The signed-in user's id; null when nobody is, and outside the provider. */
export function useUserId(): string | null {
  return useContext(SessionContext)?.session?.user?.id ?? null;
}
