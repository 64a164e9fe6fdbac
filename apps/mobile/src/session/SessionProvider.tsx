// Who is signed in, shared with every screen; each appearance of a user id is recorded as a sign-in, and
// what belonged to a user ends with their sign-in.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { account, auth, type Session } from '@/backend';
import { inDesktopApp } from '@/host';

import { dropDrafts, hasDraft } from './drafts';
import { IDLE_PUSH, unregisterThisDevice, type PushState } from './push';
import { registerSignIn } from './signIns';
import { forgetThisSignIn, forgetUser, noteThisSignIn, signedOutHere, storedSignInEnded } from './thisSignIn';
import { endUserScope } from './userScope';
import { BACKEND_NOT_TOLD, NOT_KEPT, SIGNED_OUT_ELSEWHERE, SIGNED_OUT_WITH_DRAFT } from './wording';

export interface SessionContextValue {
  session: Session | null;
  isLoading: boolean;
  push: PushState;
  retryPush: () => void;
  signOut: () => Promise<void>;
  /** Deletes the account and signs out; answers the backend's error message, or null. */
  deleteAccount: () => Promise<string | null>;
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
  const signInId = useRef<string | null>(null);
  // A sign-out the user asked for is under way, or a deletion of the account, which ends the sign-in too.
  const leaving = useRef(false);
  const deleting = useRef(false);

  // Every change of the session passes here before the screens see it, so that whatever the ended user left
  // is gone before the next user's screens show.
  const take = useCallback((next: Session | null) => {
    const id = next?.user?.id ?? null;
    const ended = user.current;
    const endedSignIn = signInId.current;
    user.current = id;
    signInId.current = next ? auth.signInIdOf(next.access_token) : null;
    if (ended !== null && id !== ended) {
      endUserScope();
      if (leaving.current || deleting.current) {
        dropDrafts();
        setNotice(null);
      } else {
        forgetThisSignIn(ended, endedSignIn);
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
          if (stored) return;
          if (inDesktopApp && !auth.sessionKeptOnDisk()) setNotice(NOT_KEPT);
          // Its renewal at this start found the stored sign-in ended.
          else if (storedSignInEnded()) setNotice(SIGNED_OUT_ELSEWHERE);
        },
        () => undefined,
      )
      .finally(() => {
        if (live) setIsLoading(false);
      });
    const stop = auth.onAuthChange((_event, next) => take(next));
    // A key that comes late opens the stored session, unless someone is signed in or began signing in since.
    const stopKey = auth.onStorageKeyLate(() => {
      if (user.current !== null || auth.signInBegun()) return;
      void auth.currentSession().then(
        (stored) => {
          if (live && stored && user.current === null && !auth.signInBegun()) take(stored);
        },
        () => undefined,
      );
    });
    return () => {
      live = false;
      stop();
      stopKey();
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

  // This window is signed out at once, whatever the backend answers; the backend is told after, and where it
  // could not be, the sign-in stays noted to be ended at the user's next sign-in here.
  const signOut = useCallback(async () => {
    const held = signedIn.current;
    const id = held ? auth.signInIdOf(held.access_token) : null;
    leaving.current = true;
    try {
      await auth.signOutLocally();
    } catch (failure) {
      console.warn('Sign-out failed:', failure);
    } finally {
      leaving.current = false;
    }
    const owner = held?.user?.id;
    if (!held || !owner) return;
    // A deleted account's sign-ins ended with it.
    if (deleting.current) return forgetUser(owner);
    await signedOutHere(owner, id, held.access_token);
    await unregisterThisDevice();
    if (await auth.tellSignOut(held)) forgetThisSignIn(owner, id);
    // Said on the sign-in screen only, so not once someone has signed in again.
    else if (user.current === null) setNotice(BACKEND_NOT_TOLD);
  }, []);

  const deleteAccount = useCallback(async () => {
    deleting.current = true;
    try {
      const message = await account.remove();
      if (message === null) await signOut();
      return message;
    } finally {
      deleting.current = false;
    }
  }, [signOut]);

  const value = useMemo(
    () => ({ session, isLoading, push: IDLE_PUSH, retryPush, signOut, deleteAccount, notice }),
    [session, isLoading, signOut, deleteAccount, notice],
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
