// The page's one hosted-backend client, created when the page's scripts load. Only the resource modules
// beside this file use it; screens reach the backend through them.
import { createClient } from '@supabase/supabase-js';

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

/**
 * Ends the session in this window whatever the backend answers, and answers whether the backend was told.
 * The client keeps the session when its sign-out call fails for any reason but the sign-in being unknown
 * there; a sign-out must still sign this window out, so the session is then removed here.
 */
export async function endLocalSession(): Promise<boolean> {
  let told = false;
  try {
    told = (await supabase.auth.signOut({ scope: 'local' })).error === null;
  } catch {
    // Not told either.
  }
  // The client's own removal: it drops the stored session and tells every listener SIGNED_OUT.
  if (!told) await (supabase.auth as unknown as { _removeSession(): Promise<void> })._removeSession();
  return told;
}

// Tokens are refreshed only while the page is visible; the client's own setting holds until the first change.
if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') void supabase.auth.startAutoRefresh();
    else void supabase.auth.stopAutoRefresh();
  });
}
