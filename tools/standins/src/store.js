// The stand-in's database (SQLite through better-sqlite3), its clock and its change bus.
import Database from 'better-sqlite3';
import { EventEmitter } from 'node:events';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { createClock } from './time.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL,
  last_sign_in_at TEXT, email_on INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL, last_active_at TEXT NOT NULL, ended_at TEXT, user_agent TEXT, ip TEXT,
  kind TEXT, name TEXT, os TEXT, app_version TEXT, machine_key TEXT, channel_id TEXT, registered_at TEXT);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL, revoked_at TEXT, child TEXT);
CREATE TABLE IF NOT EXISTS otp_codes (
  email TEXT PRIMARY KEY, code TEXT NOT NULL, created_at TEXT NOT NULL, expires_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, used_at TEXT);
CREATE TABLE IF NOT EXISTS machines (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL, platform TEXT, last_seen_at TEXT, revoked_at TEXT, remote_folders TEXT,
  created_at TEXT NOT NULL, machine_key TEXT, token_hash TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS events (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  machine_id TEXT REFERENCES machines(id) ON DELETE CASCADE,
  tool TEXT NOT NULL, type TEXT NOT NULL, project TEXT, session_id TEXT, session_label TEXT, duration_s REAL,
  summary TEXT, created_at TEXT NOT NULL, archived_at TEXT, resolved_at TEXT, resolved_by TEXT,
  app TEXT, tab TEXT, link TEXT, session_note TEXT);
CREATE INDEX IF NOT EXISTS events_by_user ON events(user_id, created_at);
CREATE INDEX IF NOT EXISTS events_by_session ON events(user_id, tool, session_id);
CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL, name TEXT, disabled_at TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rules (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  event_types TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS remote_prompts (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  machine_id TEXT NOT NULL REFERENCES machines(id) ON DELETE CASCADE,
  folder TEXT NOT NULL, prompt TEXT NOT NULL, link TEXT, error TEXT, created_at TEXT NOT NULL, picked_at TEXT);
CREATE TABLE IF NOT EXISTS pairing_codes (
  code TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL, expires_at TEXT NOT NULL, used_at TEXT);
CREATE TABLE IF NOT EXISTS device_codes (
  device_code TEXT PRIMARY KEY, user_code TEXT NOT NULL UNIQUE, hostname TEXT, platform TEXT NOT NULL,
  machine_key TEXT, requested_from TEXT, created_at TEXT NOT NULL, expires_at TEXT NOT NULL,
  machine_id TEXT, machine_name TEXT, machine_token TEXT);
CREATE TABLE IF NOT EXISTS code_attempts (user_id TEXT NOT NULL, at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS checklist_items (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  project TEXT NOT NULL DEFAULT '', title TEXT NOT NULL, note TEXT, description TEXT, summary TEXT, tags TEXT,
  created_at TEXT NOT NULL, checked_at TEXT, done_suggested_at TEXT, done_reason TEXT, running_since TEXT);
CREATE TABLE IF NOT EXISTS checklist_sessions (
  item_id TEXT NOT NULL REFERENCES checklist_items(id) ON DELETE CASCADE, user_id TEXT NOT NULL,
  tool TEXT NOT NULL, session_id TEXT NOT NULL, label TEXT,
  machine_id TEXT REFERENCES machines(id) ON DELETE SET NULL,
  running_since TEXT, moved_at TEXT, added_at TEXT NOT NULL, PRIMARY KEY (item_id, tool, session_id));
CREATE TABLE IF NOT EXISTS checklist_orders (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  projects TEXT NOT NULL DEFAULT '[]', items TEXT NOT NULL DEFAULT '[]');
`;

/** Days a done checklist item and an archived alert are kept. */
export const CHECKED_DAYS = 4;
export const ARCHIVE_DAYS = 7;
const DAY_MS = 86_400_000;
export const ALERT_TYPES = ['finished', 'needs_input', 'failed'];

export const sha256 = (text) => createHash('sha256').update(text).digest('hex');
export const newId = () => randomUUID();
/** A random text of `n` characters from `alphabet`. */
export function randomCode(n, alphabet) {
  const bytes = randomBytes(n);
  return Array.from(bytes, (b) => alphabet[b % alphabet.length]).join('');
}

/**
 * Opens the database (`file` ':memory:' for none) and answers the store: `db`, `clock`, `bus` and the
 * user helpers. The bus carries 'changed' {userId, what, exceptLiveId}, 'session-ended' sessionId
 * and 'user-deleted' userId to the relay.
 */
export function openStore(file = ':memory:') {
  const db = new Database(file);
  if (file !== ':memory:') db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);
  const clock = createClock();
  const bus = new EventEmitter();

  const store = {
    db,
    clock,
    bus,
    now: () => clock.stamp(),
    /** The user with this e-mail, created (with the default alert rules) when `create` holds. */
    userByEmail(email, create) {
      const found = db.prepare('SELECT * FROM users WHERE email = ?').get(email);
      if (found || !create) return found || null;
      const user = { id: newId(), email, created_at: store.now() };
      db.prepare('INSERT INTO users (id, email, created_at) VALUES (?, ?, ?)').run(user.id, email, user.created_at);
      db.prepare('INSERT INTO rules (user_id, event_types, updated_at) VALUES (?, ?, ?)').run(
        user.id,
        JSON.stringify(ALERT_TYPES),
        user.created_at,
      );
      return db.prepare('SELECT * FROM users WHERE id = ?').get(user.id);
    },
    userById: (id) => db.prepare('SELECT * FROM users WHERE id = ?').get(id) || null,
    /** Tells the user's live sockets (except `exceptLiveId`) that data of the kinds `what` changed. */
    changed(userId, what, exceptLiveId = null) {
      if (what.length) bus.emit('changed', { userId, what, exceptLiveId });
    },
    /** Ends sign-ins (auth sessions) and tells the relay. */
    endSessions(ids) {
      const at = store.now();
      const end = db.prepare('UPDATE auth_sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL');
      const revoke = db.prepare('UPDATE refresh_tokens SET revoked_at = ? WHERE session_id = ? AND revoked_at IS NULL');
      for (const id of ids) {
        end.run(at, id);
        revoke.run(at, id);
        bus.emit('session-ended', id);
      }
    },
    /** Deletes what has outlived its keeping time: done items after 4 days, archived alerts after 7. */
    purge() {
      db.prepare('DELETE FROM checklist_items WHERE checked_at IS NOT NULL AND checked_at <= ?').run(
        clock.fromNow(-CHECKED_DAYS * DAY_MS),
      );
      db.prepare('DELETE FROM events WHERE archived_at IS NOT NULL AND archived_at <= ?').run(
        clock.fromNow(-ARCHIVE_DAYS * DAY_MS),
      );
    },
    close: () => db.close(),
  };
  return store;
}
