// The backend's authentication calls: signing in by e-mailed code or password, the current session, its
// changes, and signing out on this device.
import type { AuthChangeEvent, Session } from '@supabase/supabase-js';

import { endLocalSession, sessionStorageKey, supabase, tellSignedOut } from './client';
import { backendUrl } from '@/config';
import { encryptedStorage } from './encryptedStorage';

export { signInIdOf } from './token';

export type { AuthChangeEvent, Session } from '@supabase/supabase-js';

/** What a sign-in call answers: the service's error, or null. */
export type AuthAnswer = { error: { message: string } | null };

let begun = false;

/** Whether a sign-in was asked for in this window (a code sent, a password given). */
export const signInBegun = (): boolean => begun;

/** E-mails a one-time code to `email`, creating the account when the address is new. */
export function sendCode(email: string): Promise<AuthAnswer> {
  begun = true;
  return supabase.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
}

export function verifyCode(email: string, token: string): Promise<AuthAnswer> {
  return supabase.auth.verifyOtp({ email, token, type: 'email' });
}

export function signInWithPassword(email: string, password: string): Promise<AuthAnswer> {
  begun = true;
  return supabase.auth.signInWithPassword({ email, password });
}

/** The stored session, or null when nobody is signed in. */
export async function currentSession(): Promise<Session | null> {
  const { data } = await supabase.auth.getSession();
  return data.session;
}

/** The signed-in user's access token, or null. */
export async function accessToken(): Promise<string | null> {
  return (await currentSession())?.access_token ?? null;
}

/**
 * Calls `listener` on every authentication event; answers the function that stops it. The client runs
 * listeners inside its session lock, so a listener must not wait for a backend call.
 */
export function onAuthChange(listener: (event: AuthChangeEvent, session: Session | null) => void): () => void {
  const { data } = supabase.auth.onAuthStateChange(listener);
  return () => data.subscription.unsubscribe();
}

/** Ends the session on this device at once, without waiting for the backend. */
export const signOutLocally = (): Promise<void> => endLocalSession();

/** Tells the backend of a session ended here; answers whether it was told. */
export const tellSignOut = (held: Session): Promise<boolean> => tellSignedOut(held);

const sessionKey = () => sessionStorageKey(backendUrl);

/** Whether the session is kept sealed on disk now (false: in memory only, for want of the storage key). */
export const sessionKeptOnDisk = (): boolean =>
  encryptedStorage.keyInHand() && !encryptedStorage.inMemory(sessionKey());

/** Removes the session stored on disk, leaving one held in memory. */
export const dropStoredSession = (): Promise<void> => encryptedStorage.dropStored(sessionKey());

/** Whether the stored session was found unreadable at this start and removed. */
export const storedSessionUnreadable = (): boolean => encryptedStorage.droppedUnreadable();

/** Calls `listener` when the storage key comes after the page went on without it. */
export const onStorageKeyLate = (listener: () => void): (() => void) => encryptedStorage.onKeyLate(listener);
