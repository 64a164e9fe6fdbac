// Who is signed in, shared with every screen; each appearance of a user id is recorded as a sign-in.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';

import { auth, type Session } from '@/backend';

import { IDLE_PUSH, unregisterThisDevice, type PushState } from './push';
import { registerSignIn } from './signIns';

export interface SessionContextValue {
  session: Session | null;
  isLoading: boolean;
  push: PushState;
  retryPush: () => void;
  signOut: () => Promise<void>;
}

const SessionContext = createContext<SessionContextValue | null>(null);

const retryPush = () => {};

// The page leaves the signed-in screens through the client's SIGNED_OUT event, not through this answer.
async function signOut(): Promise<void> {
  await unregisterThisDevice();
  await auth.signOutLocally();
}

export function SessionProvider({ children }: { children: ReactNode }) {
  const [session, setSession] = useState<Session | null>(null);
  const [isLoading, setIsLoading] = useState(true);

  useEffect(() => {
    let live = true;
    auth
      .currentSession()
      .then(
        (stored) => {
          if (live) setSession(stored);
        },
        () => undefined,
      )
      .finally(() => {
        if (live) setIsLoading(false);
      });
    const stop = auth.onAuthChange((_event, next) => setSession(next));
    return () => {
      live = false;
      stop();
    };
  }, []);

  // Token refreshes keep the same id, so only a new sign-in (or a stored one at start) registers.
  const userId = session?.user?.id ?? null;
  useEffect(() => {
    if (userId !== null) void registerSignIn();
  }, [userId]);

  const value = useMemo(() => ({ session, isLoading, push: IDLE_PUSH, retryPush, signOut }), [session, isLoading]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession must be used inside <SessionProvider>');
  return value;
}
