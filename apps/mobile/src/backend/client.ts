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
      signOutLocally: (): Promise<unknown> => supabase.auth.signOut({ scope: 'local' }),
    }),
  },
});

// Tokens are refreshed only while the page is visible; the client's own setting holds until the first change.
if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') void supabase.auth.startAutoRefresh();
    else void supabase.auth.stopAutoRefresh();
  });
}
