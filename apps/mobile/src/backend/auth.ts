// The backend's authentication calls: signing in by e-mailed code or password, the current session, its
// changes, and signing out on this device.
import type { AuthChangeEvent, Session } from '@supabase/supabase-js';

import { endLocalSession, supabase } from './client';
import { encryptedStorage } from './encryptedStorage';

export { signInIdOf } from './token';

export type { AuthChangeEvent, Session } from '@supabase/supabase-js';

/** What a sign-in call answers: the service's error, or null. */
export type AuthAnswer = { error: { message: string } | null };

/** E-mails a one-time code to `email`, creating the account when the address is new. */
export function sendCode(email: string): Promise<AuthAnswer> {
  return supabase.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
}

export function verifyCode(email: string, token: string): Promise<AuthAnswer> {
  return supabase.auth.verifyOtp({ email, token, type: 'email' });
}

export function signInWithPassword(email: string, password: string): Promise<AuthAnswer> {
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

/** Ends the session on this device only, whatever the backend answers; answers whether the backend was told. */
export const signOutLocally = (): Promise<boolean> => endLocalSession();

/** Whether the session is kept sealed on disk now (false: in memory only, for want of the storage key). */
export const sessionKeptOnDisk = (): boolean => encryptedStorage.keyInHand();
