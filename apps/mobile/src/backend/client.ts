// The page's one hosted-backend client, created when the page's scripts load. Only the resource modules
// beside this file use it; screens reach the backend through them.
import { createClient, isAuthApiError, isAuthSessionMissingError, type Session } from '@supabase/supabase-js';

import { backendKey, backendUrl } from '@/config';
import { encryptedStorage } from './encryptedStorage';
import { backendFetch, type WriteListener } from './fetch';
import { boundedFetch } from './timeBound';

export type { WriteListener } from './fetch';

/** One row of the backend's `machines` table; each screen selects the columns it shows. */
export interface Machine {
  id: string;
  name: string;
  platform: string | null;
  last_seen_at: string | null;
  revoked_at: string | null;
  remote_folders: string[] | null;
}

/** A read's rows, or the backend's error message. */
export type Answer<T> = { data: T; error: null } | { data: null; error: string };

/** "sb-", the first label of the backend's host name, "-auth-token". */
export function sessionStorageKey(url: string): string {
  return `sb-${new URL(url).hostname.split('.')[0]}-auth-token`;
}

let writeListener: WriteListener | null = null;

/** Makes `listener` the one function told of every successful backend REST request. */
export function setWriteListener(listener: WriteListener): void {
  writeListener = listener;
}

const engineFetch = boundedFetch((input, init) => fetch(input, init));

export const supabase = createClient(backendUrl, backendKey, {
  auth: {
    storage: encryptedStorage,
    storageKey: sessionStorageKey(backendUrl),
    autoRefreshToken: true,
    persistSession: true,
    detectSessionInUrl: false,
  },
  global: {
    fetch: backendFetch(engineFetch, {
      listener: () => writeListener,
      currentToken: async (): Promise<string | null> =>
        (await supabase.auth.getSession()).data.session?.access_token ?? null,
      signOutLocally: () => endLocalSession(),
    }),
  },
});

/** The client's own parts this module uses where its public calls wait on the network. */
interface ClientInternals {
  _removeSession(): Promise<void>;
  _refreshAccessToken(refreshToken: string): Promise<{ data: { session: Session | null }; error: unknown }>;
}
const internals = () => supabase.auth as unknown as ClientInternals;

/**
 * Ends the session in this window at once, asking nothing of the backend: the stored session is removed
 * and every listener is told SIGNED_OUT. A refresh under way when it runs is not saved after it.
 */
export function endLocalSession(): Promise<void> {
  return internals()._removeSession();
}

/** How close to its end an access token is renewed before it is used to sign out. */
const RENEW_WITHIN_MS = 10_000;

// Answers of an ended or unknown sign-in: there is nothing left open to tell of.
const gone = (error: unknown) =>
  isAuthSessionMissingError(error) || (isAuthApiError(error) && [400, 401, 403, 404].includes(error.status));

/**
 * Tells the backend that `held`, a session this window has already ended, is signed out; answers whether it
 * was told (or holds the sign-in no longer). Each request is bounded, so this ends.
 */
export async function tellSignedOut(held: Session): Promise<boolean> {
  try {
    let token = held.access_token;
    if ((held.expires_at ?? 0) * 1000 <= Date.now() + RENEW_WITHIN_MS) {
      // Renewed apart from the client, so that the ended session is not saved again.
      const { data, error } = await internals()._refreshAccessToken(held.refresh_token);
      if (error) return gone(error);
      if (!data.session) return false;
      token = data.session.access_token;
    }
    const { error } = await supabase.auth.admin.signOut(token, 'local');
    return error === null || gone(error);
  } catch {
    return false;
  }
}

// Tokens are refreshed only while the page is visible; the client's own setting holds until the first change.
if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') void supabase.auth.startAutoRefresh();
    else void supabase.auth.stopAutoRefresh();
  });
}
