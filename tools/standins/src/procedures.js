// Remote procedures of the account, sign-ins, session notes, pairing and approval, and remote prompts.
import { randomBytes } from 'node:crypto';
import { pgError } from './query.js';
import { newId, randomCode, sha256 } from './store.js';
import { parseTimeUs } from './time.js';

/** A procedure's own error: status 400, the message the page matches on. */
export const raise = (message, hint = null) => pgError(400, 'P0001', message, null, hint);

const PAIRING_TTL_MS = 3_600_000;
const ATTEMPT_WINDOW_MS = 600_000;
const MAX_ATTEMPTS = 5;
const NOTE_MAX = 200;
const PROMPT_MAX = 20_000;
export const USER_CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/** A computer's code as typed, in its stored form: A-Z and 0-9 only, upper case. */
export const normalizeUserCode = (text) =>
  String(text || '')
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, '');

/**
 * Connects a computer to a user: a new `machines` row, or the user's revoked or existing row with the
 * same machine key. Answers { machine, token }; the token is the computer's secret for its own calls.
 */
export function connectMachine(store, userId, { name, platform, machineKey }) {
  const { db } = store;
  const token = `qm_${randomBytes(24).toString('base64url')}`;
  const cleanName = (String(name || '').trim() || 'Computer').slice(0, 64);
  const existing = machineKey
    ? db.prepare('SELECT * FROM machines WHERE user_id = ? AND machine_key = ?').get(userId, machineKey)
    : null;
  let id;
  if (existing) {
    id = existing.id;
    db.prepare('UPDATE machines SET name = ?, platform = ?, revoked_at = NULL, token_hash = ? WHERE id = ?').run(
      cleanName,
      platform || existing.platform,
      sha256(token),
      id,
    );
  } else {
    id = newId();
    db.prepare(
      'INSERT INTO machines (id, user_id, name, platform, created_at, machine_key, token_hash) VALUES (?, ?, ?, ?, ?, ?, ?)',
    ).run(id, userId, cleanName, platform || null, store.now(), machineKey || null, sha256(token));
  }
  store.changed(userId, ['alerts']);
  return { machine: db.prepare('SELECT * FROM machines WHERE id = ?').get(id), token };
}

/** A new pairing code for the user, valid for an hour. */
export function newPairingCode(store, userId) {
  const code = randomCode(12, 'abcdefghijkmnpqrstuvwxyz23456789');
  const expires = store.clock.fromNow(PAIRING_TTL_MS);
  store.db
    .prepare('INSERT INTO pairing_codes (code, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)')
    .run(code, userId, store.now(), expires);
  return { code, expires_at: expires };
}

function checkAttempts(store, userId) {
  const since = store.clock.fromNow(-ATTEMPT_WINDOW_MS);
  const n = store.db
    .prepare('SELECT COUNT(*) AS n FROM code_attempts WHERE user_id = ? AND at > ?')
    .get(userId, since).n;
  if (n >= MAX_ATTEMPTS) throw raise('too_many_attempts', 'Wait ten minutes, then try again.');
}

const recordAttempt = (store, userId) =>
  store.db.prepare('INSERT INTO code_attempts (user_id, at) VALUES (?, ?)').run(userId, store.now());

function waitingDevice(store, userCode) {
  return store.db
    .prepare('SELECT * FROM device_codes WHERE user_code = ? AND expires_at > ? AND machine_id IS NULL')
    .get(normalizeUserCode(userCode), store.now());
}

function ownedMachine(store, userId, id) {
  return store.db.prepare('SELECT * FROM machines WHERE id = ? AND user_id = ?').get(id, userId);
}

export const ACCOUNT_PROCEDURES = {
  my_billing: {
    params: {},
    run: ({ user }) => ({ plan: 'free', status: 'active', email_on: Boolean(user.email_on), current_period_end: null }),
  },
  set_email_alerts: {
    params: { p_on: 'bool' },
    run({ store, user }, { p_on }) {
      if (p_on === null) throw raise('p_on must be true or false');
      store.db.prepare('UPDATE users SET email_on = ? WHERE id = ?').run(p_on ? 1 : 0, user.id);
    },
  },
  delete_account: {
    params: {},
    run({ store, user }) {
      const ids = store.db.prepare('SELECT id FROM auth_sessions WHERE user_id = ? AND ended_at IS NULL').all(user.id);
      store.endSessions(ids.map((r) => r.id));
      store.db.prepare('DELETE FROM users WHERE id = ?').run(user.id);
      store.bus.emit('user-deleted', user.id);
    },
  },

  register_sign_in: {
    params: {
      p_kind: 'text',
      p_name: 'text?',
      p_os: 'text?',
      p_app_version: 'text?',
      p_machine_key: 'text?',
      p_channel_id: 'text?',
    },
    run({ store, session }, a) {
      if (!['desktop', 'ios', 'android', 'web'].includes(a.p_kind))
        throw raise('invalid_kind', 'p_kind is desktop, ios, android or web.');
      store.db
        .prepare(
          `UPDATE auth_sessions SET kind = ?, name = ?, os = ?, app_version = ?, machine_key = ?, channel_id = ?,
           registered_at = ? WHERE id = ?`,
        )
        .run(a.p_kind, a.p_name, a.p_os, a.p_app_version, a.p_machine_key, a.p_channel_id, store.now(), session.id);
    },
  },
  my_sign_ins: {
    params: {},
    run({ store, user, session }) {
      const rows = store.db
        .prepare(
          `SELECT s.*,
             (SELECT m.id FROM machines m WHERE m.user_id = s.user_id AND m.machine_key = s.machine_key
                AND m.revoked_at IS NULL ORDER BY m.created_at LIMIT 1) AS machine_id,
             (SELECT c.id FROM channels c WHERE c.id = s.channel_id AND c.disabled_at IS NULL) AS live_channel
           FROM auth_sessions s WHERE s.user_id = ? AND s.ended_at IS NULL ORDER BY s.last_active_at DESC`,
        )
        .all(user.id);
      return rows.map((s) => ({
        id: s.id,
        kind: s.kind,
        name: s.name,
        machine_name: s.machine_id ? ownedMachine(store, user.id, s.machine_id).name : null,
        machine_id: s.machine_id,
        user_agent: s.user_agent,
        os: s.os,
        gets_alerts: Boolean(s.live_channel),
        current: s.id === session.id,
        last_active_at: s.last_active_at,
        signed_in_at: s.created_at,
        ip: s.ip,
      }));
    },
  },
  end_sign_in: {
    params: { p_session_id: 'text' },
    run({ store, user }, { p_session_id }) {
      const row = store.db
        .prepare('SELECT id FROM auth_sessions WHERE id = ? AND user_id = ? AND ended_at IS NULL')
        .get(p_session_id, user.id);
      if (!row) throw raise('sign_in_not_found');
      store.endSessions([row.id]);
    },
  },
  end_other_sign_ins: {
    params: {},
    run({ store, user, session }) {
      const others = store.db
        .prepare('SELECT id, channel_id FROM auth_sessions WHERE user_id = ? AND ended_at IS NULL AND id <> ?')
        .all(user.id, session.id);
      const disable = store.db.prepare(
        'UPDATE channels SET disabled_at = ? WHERE id = ? AND user_id = ? AND disabled_at IS NULL',
      );
      for (const o of others) if (o.channel_id) disable.run(store.now(), o.channel_id, user.id);
      store.endSessions(others.map((o) => o.id));
    },
  },

  set_session_note: {
    params: { p_event_id: 'text', p_note: 'text' },
    run({ store, user }, { p_event_id, p_note }) {
      const event = store.db.prepare('SELECT * FROM events WHERE id = ? AND user_id = ?').get(p_event_id, user.id);
      if (!event) throw raise('event_not_found');
      const note = p_note === null || p_note.trim() === '' ? null : p_note.trim();
      if (note && note.length > NOTE_MAX)
        throw raise('note_too_long', `A session note has at most ${NOTE_MAX} characters.`);
      if (event.session_id) {
        store.db
          .prepare('UPDATE events SET session_note = ? WHERE user_id = ? AND tool = ? AND session_id = ?')
          .run(note, user.id, event.tool, event.session_id);
      } else {
        store.db.prepare('UPDATE events SET session_note = ? WHERE id = ?').run(note, event.id);
      }
      return note;
    },
  },

  get_pairing_code: {
    params: {},
    run: ({ store, user }) => newPairingCode(store, user.id),
  },
  device_code_info: {
    params: { p_user_code: 'text' },
    run({ store, user }, { p_user_code }) {
      checkAttempts(store, user.id);
      const row = waitingDevice(store, p_user_code);
      if (!row) {
        recordAttempt(store, user.id);
        return null;
      }
      return {
        hostname: row.hostname,
        platform: row.platform,
        age_s: Math.max(0, Math.floor((store.clock.nowMs() - parseTimeUs(row.created_at) / 1000) / 1000)),
        requested_from: row.requested_from,
      };
    },
  },
  approve_device_code: {
    params: { p_user_code: 'text', p_machine_name: 'text?' },
    run({ store, user }, { p_user_code, p_machine_name }) {
      checkAttempts(store, user.id);
      const row = waitingDevice(store, p_user_code);
      if (!row) {
        recordAttempt(store, user.id);
        throw raise('invalid_or_expired_code');
      }
      const name = (p_machine_name || '').trim() || row.hostname;
      const { machine, token } = connectMachine(store, user.id, {
        name,
        platform: row.platform,
        machineKey: row.machine_key,
      });
      store.db
        .prepare('UPDATE device_codes SET machine_id = ?, machine_name = ?, machine_token = ? WHERE device_code = ?')
        .run(machine.id, machine.name, token, row.device_code);
      return { machine_name: machine.name };
    },
  },

  send_remote_prompt: {
    params: { p_machine_id: 'text', p_folder: 'text', p_prompt: 'text' },
    run({ store, user }, { p_machine_id, p_folder, p_prompt }) {
      const machine = ownedMachine(store, user.id, p_machine_id);
      if (!machine) throw raise('machine_not_found');
      if (machine.revoked_at) throw raise('machine_revoked');
      const folders = machine.remote_folders === null ? null : JSON.parse(machine.remote_folders);
      if (!folders)
        throw raise('remote_prompts_off', 'The computer does not take prompts: quorvex config set remote-prompts on');
      if (!folders.includes(p_folder))
        throw raise('folder_not_allowed', 'quorvex config add remote-folder PATH, on the computer');
      const prompt = (p_prompt || '').trim();
      if (!prompt) throw raise('empty_prompt');
      if (prompt.length > PROMPT_MAX) throw raise('prompt_too_long', `A prompt has at most ${PROMPT_MAX} characters.`);
      const id = newId();
      store.db
        .prepare(
          'INSERT INTO remote_prompts (id, user_id, machine_id, folder, prompt, created_at) VALUES (?, ?, ?, ?, ?, ?)',
        )
        .run(id, user.id, machine.id, p_folder, prompt, store.now());
      return id;
    },
  },
};
