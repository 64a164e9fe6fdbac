// The page's one live module. The root layout starts it before any screen, so that it hears the backend
// client's writes and sign-ins from the page's start.
import { auth, setWriteListener } from '@/backend';
import { apiUrl } from '@/config';
import { onUserEnd } from '@/session/userScope';

import { createLive, liveSocketUrl } from './relay';
import { makeUseLivePoll } from './useLivePoll';

export { LIVE_FALLBACK_MS } from './relay';
export { RPC_CHANGE_KINDS, TABLE_CHANGE_KINDS, writeChanges, type ChangeKind } from './changes';

// Nothing opens until a screen subscribes.
const live = createLive({
  url: liveSocketUrl(apiUrl),
  accessToken: auth.accessToken,
  openSocket: (url, protocols) => new WebSocket(url, protocols),
  now: Date.now,
  random: Math.random,
});

let started = false;

/** Connects the module to the backend client's writes and authentication events; later calls do nothing. */
export function startLive(): void {
  if (started) return;
  started = true;
  setWriteListener(live.onWrite);
  // Deferred: the client runs these callbacks inside its session lock, and connecting asks for the session.
  auth.onAuthChange((event, session) => {
    setTimeout(() => live.onAuthEvent(event, session), 0);
  });
}

onUserEnd(live.endUser);

export const { subscribeLive, isLiveUp, liveId, relayLive } = live;
export const useLivePoll = makeUseLivePoll(live);
