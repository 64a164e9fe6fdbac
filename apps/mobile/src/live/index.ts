// The page's one live module, created when the page loads: it hears the backend client's writes and
// authentication events from the start, before any screen subscribes.
import { apiUrl } from '../config';
import { setWriteListener, supabase } from '../backend/client';
import { createLive, liveSocketUrl } from './relay';
import { makeUseLivePoll } from './useLivePoll';

export { LIVE_FALLBACK_MS } from './relay';
export { RPC_CHANGE_KINDS, TABLE_CHANGE_KINDS, writeChanges, type ChangeKind } from './changes';

async function accessToken(): Promise<string | null> {
  const { data } = await supabase.auth.getSession();
  return data.session?.access_token ?? null;
}

const live = createLive({
  url: liveSocketUrl(apiUrl),
  accessToken,
  openSocket: (url, protocols) => new WebSocket(url, protocols),
  now: Date.now,
  random: Math.random,
});

setWriteListener(live.onWrite);
// Deferred: the client runs these callbacks inside its session lock, and connecting asks for the session.
supabase.auth.onAuthStateChange((event, session) => {
  setTimeout(() => live.onAuthEvent(event, session), 0);
});

export const { subscribeLive, isLiveUp, liveId, relayLive } = live;
export const useLivePoll = makeUseLivePoll(live);
