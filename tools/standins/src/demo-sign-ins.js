// Sign-ins made without the sign-in flow, for demos and tests: another device of the user (a phone with
// its alert channel, a browser), as if it had signed in and registered itself.
import { HttpError } from './http.js';
import { newId } from './store.js';

const KINDS = ['desktop', 'ios', 'android', 'web'];
const opt = (v) => (typeof v === 'string' && v !== '' ? v.slice(0, 500) : null);

/**
 * Body: email (required), kind, name, os, user_agent, ip, minutes_ago (last activity), days_ago (signed in),
 * phone (true: also an enabled alert channel of kind "expo" named after the device). Answers the ids.
 */
export function addSignIn(store, body) {
  const email = String(body?.email || '')
    .trim()
    .toLowerCase();
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email))
    throw new HttpError(400, { error: 'invalid_request', message: '"email" is required' });
  const kind = body.kind ?? null;
  if (kind !== null && !KINDS.includes(kind))
    throw new HttpError(400, { error: 'invalid_request', message: `"kind" is one of ${KINDS.join(', ')}` });
  const user = store.userByEmail(email, true);
  const ago = (ms) => store.clock.fromNow(-ms);
  const lastActive = ago(Math.max(0, Number(body.minutes_ago) || 0) * 60_000);
  const signedIn = ago(Math.max(0, Number(body.days_ago) || 0) * 86_400_000);
  let channelId = null;
  if (body.phone === true) {
    channelId = newId();
    store.db
      .prepare('INSERT INTO channels (id, user_id, kind, name, created_at) VALUES (?, ?, ?, ?, ?)')
      .run(channelId, user.id, 'expo', opt(body.name) || 'Phone', signedIn);
  }
  const id = newId();
  store.db
    .prepare(
      `INSERT INTO auth_sessions (id, user_id, created_at, last_active_at, user_agent, ip, kind, name, os, channel_id, registered_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      id,
      user.id,
      signedIn,
      lastActive,
      opt(body.user_agent),
      opt(body.ip),
      kind,
      opt(body.name),
      opt(body.os),
      channelId,
      signedIn,
    );
  return { id, channel_id: channelId };
}
