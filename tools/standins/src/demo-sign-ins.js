// Sign-ins made without the sign-in flow, for demos and tests: another device of the user (a phone with
// its alert channel, a browser), as if it had signed in and registered itself.
import { HttpError } from './http.js';
import { newId } from './store.js';

const KINDS = ['desktop', 'ios', 'android', 'web'];
const MAX_DAYS = 36_500;
export const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const invalid = (message) => new HttpError(400, { error: 'invalid_request', message });

/** A text field, at most 500 characters kept; absent, null or empty gives null. */
function opt(body, key) {
  const v = body[key];
  if (v === undefined || v === null || v === '') return null;
  if (typeof v !== 'string') throw invalid(`"${key}" is a text`);
  return v.slice(0, 500);
}

/** A count of time units back from now, from 0 to `max`; absent or null gives 0. */
function ago(body, key, max) {
  const v = body[key];
  if (v === undefined || v === null) return 0;
  if (typeof v !== 'number' || !(v >= 0 && v <= max)) throw invalid(`"${key}" is a number from 0 to ${max}`);
  return v;
}

/**
 * Body: email (required), kind, name, os, user_agent, ip, minutes_ago (last activity), days_ago (signed in),
 * phone (true: also an enabled alert channel of kind "expo" named after the device). Answers the ids.
 * Every field is checked before anything is written.
 */
export function addSignIn(store, body) {
  const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
  if (!EMAIL_RE.test(email)) throw invalid('"email" is required');
  const kind = body.kind ?? null;
  if (kind !== null && !KINDS.includes(kind)) throw invalid(`"kind" is one of ${KINDS.join(', ')}`);
  const phone = body.phone ?? false;
  if (typeof phone !== 'boolean') throw invalid('"phone" is true or false');
  const fields = { name: opt(body, 'name'), os: opt(body, 'os'), agent: opt(body, 'user_agent'), ip: opt(body, 'ip') };
  const lastActive = store.clock.fromNow(-ago(body, 'minutes_ago', MAX_DAYS * 1440) * 60_000);
  const signedIn = store.clock.fromNow(-ago(body, 'days_ago', MAX_DAYS) * 86_400_000);
  const user = store.userByEmail(email, true);
  let channelId = null;
  if (phone) {
    channelId = newId();
    store.db
      .prepare('INSERT INTO channels (id, user_id, kind, name, created_at) VALUES (?, ?, ?, ?, ?)')
      .run(channelId, user.id, 'expo', fields.name || 'Phone', signedIn);
  }
  const id = newId();
  store.db
    .prepare(
      `INSERT INTO auth_sessions (id, user_id, created_at, last_active_at, user_agent, ip, kind, name, os, channel_id, registered_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(id, user.id, signedIn, lastActive, fields.agent, fields.ip, kind, fields.name, fields.os, channelId, signedIn);
  return { id, channel_id: channelId };
}
