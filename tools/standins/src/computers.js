// The stand-in's own interface for computers (/companion/v1/...), used by bin/companion.mjs in place
// of the real companion program: pairing by code or by approval, alerts, checklist items, prompts.
// The page never uses this interface; it only has to let a computer do what the page then reads.
import { HttpError, bearer } from './http.js';
import { newId, randomCode, sha256 } from './store.js';
import { connectMachine, USER_CODE_ALPHABET } from './procedures.js';
import { attachSession, createItem, updateItemAsAgent } from './checklist.js';
import { normalizeTime } from './time.js';

const DEVICE_CODE_TTL_MS = 600_000;
const PROMPT_PICKUP_MS = 600_000;
const fail = (status, error, message) => new HttpError(status, { error, message });

/** A text field of the body: trimmed, null when absent; `required` and `max` are checked. */
function text(body, key, { required = false, max = 2000 } = {}) {
  const v = body?.[key];
  if (v === undefined || v === null || v === '') {
    if (required) throw fail(400, 'invalid_request', `"${key}" is required`);
    return null;
  }
  if (typeof v !== 'string' || v.length > max)
    throw fail(400, 'invalid_request', `"${key}" must be a text of at most ${max} characters`);
  return v;
}

function time(body, key) {
  const v = body?.[key];
  if (v === undefined || v === null) return v ?? null;
  const t = normalizeTime(String(v));
  if (!t) throw fail(400, 'invalid_request', `"${key}" must be a time`);
  return t;
}

function word(body, key) {
  const v = text(body, key, { required: true, max: 32 });
  if (!/^[a-z][a-z0-9_-]*$/.test(v)) throw fail(400, 'invalid_request', `"${key}" must be a lower-case word`);
  return v;
}

function machineOf(store, req) {
  const token = bearer(req);
  const machine = token && store.db.prepare('SELECT * FROM machines WHERE token_hash = ?').get(sha256(token));
  if (!machine) throw fail(401, 'unknown_machine', 'This computer is not connected (no or unknown machine token).');
  if (machine.revoked_at) throw fail(403, 'machine_revoked', 'This computer was revoked.');
  store.db.prepare('UPDATE machines SET last_seen_at = ? WHERE id = ?').run(store.now(), machine.id);
  return machine;
}

const sessionOnItem = (store, userId, tool, sessionId) =>
  Boolean(
    store.db
      .prepare(
        'SELECT 1 FROM checklist_sessions WHERE user_id = ? AND tool = ? AND session_id = ? AND moved_at IS NULL',
      )
      .get(userId, tool, sessionId),
  );

function ownItem(store, machine, id) {
  const item = store.db.prepare('SELECT * FROM checklist_items WHERE id = ? AND user_id = ?').get(id, machine.user_id);
  if (!item) throw fail(404, 'item_not_found', "No such checklist item for this computer's user.");
  return item;
}

function sessionOf(body) {
  const s = body?.session;
  if (s === undefined || s === null) return null;
  return {
    tool: word(s, 'tool'),
    session_id: text(s, 'session_id', { required: true, max: 200 }),
    label: text(s, 'label', { max: 200 }),
    running_since: time(s, 'running_since'),
  };
}

/** The agent's done suggestion: a reason text, true, or null or false to withdraw it; undefined when absent. */
function suggestion(body) {
  const v = body.suggest_done;
  if (v === undefined || v === null || typeof v === 'boolean') return v;
  return text(body, 'suggest_done', { max: 2000 });
}

/** Tags as the agent sets them: { verify: true, ... } with true or false per tag; undefined when absent. */
function tags(body) {
  const v = body.tags;
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'object' || Array.isArray(v) || Object.values(v).some((on) => typeof on !== 'boolean'))
    throw fail(400, 'invalid_request', '"tags" maps tags to true or false');
  return v;
}

const machineOut = (m) => ({ id: m.id, name: m.name, platform: m.platform, user_id: m.user_id });

/** Handles one /companion/v1 request; `path` is the part after /companion/v1. Answers [status, body]. */
export function handleComputer(store, req, path, body) {
  const { db } = store;
  if (req.method !== 'GET' && (body === null || typeof body !== 'object' || Array.isArray(body)))
    throw fail(400, 'invalid_request', 'The body is one JSON object');
  const route = `${req.method} ${path.replace(/^\/(items|prompts)\/[^/]+/, '/$1/:id')}`;
  const id = path.split('/')[2];

  if (route === 'POST /pair') {
    const code = text(body, 'code', { required: true, max: 100 });
    const row = db.prepare('SELECT * FROM pairing_codes WHERE code = ?').get(code);
    if (!row || row.used_at || row.expires_at <= store.now())
      throw fail(400, 'invalid_or_expired_code', 'That pairing code is unknown, used or expired.');
    db.prepare('UPDATE pairing_codes SET used_at = ? WHERE code = ?').run(store.now(), code);
    const { machine, token } = connectMachine(store, row.user_id, {
      name: text(body, 'hostname', { max: 64 }),
      platform: text(body, 'platform', { max: 32 }),
      machineKey: text(body, 'machine_key', { max: 128 }),
    });
    return [200, { machine: machineOut(machine), machine_token: token }];
  }
  if (route === 'POST /device/start') {
    const deviceCode = `qd_${randomCode(32, 'abcdefghijklmnopqrstuvwxyz0123456789')}`;
    const userCode = randomCode(8, USER_CODE_ALPHABET);
    const expires = store.clock.fromNow(DEVICE_CODE_TTL_MS);
    db.prepare(
      `INSERT INTO device_codes (device_code, user_code, hostname, platform, machine_key, requested_from, created_at, expires_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      deviceCode,
      userCode,
      text(body, 'hostname', { max: 64 }),
      text(body, 'platform', { max: 32 }) || 'linux',
      text(body, 'machine_key', { max: 128 }),
      (req.socket.remoteAddress || '').replace(/^::ffff:/, '') || null,
      store.now(),
      expires,
    );
    return [
      200,
      {
        device_code: deviceCode,
        user_code: `${userCode.slice(0, 4)}-${userCode.slice(4)}`,
        expires_at: expires,
        interval: 2,
      },
    ];
  }
  if (route === 'POST /device/poll') {
    const row = db
      .prepare('SELECT * FROM device_codes WHERE device_code = ?')
      .get(text(body, 'device_code', { required: true, max: 100 }));
    if (!row) throw fail(400, 'invalid_device_code', 'Unknown device code.');
    if (row.machine_token) {
      db.prepare('UPDATE device_codes SET machine_token = NULL WHERE device_code = ?').run(row.device_code);
      return [
        200,
        {
          machine: machineOut(db.prepare('SELECT * FROM machines WHERE id = ?').get(row.machine_id)),
          machine_token: row.machine_token,
        },
      ];
    }
    if (row.machine_id) throw fail(400, 'already_delivered', 'This approval was already picked up.');
    if (row.expires_at <= store.now()) throw fail(400, 'expired', 'The code expired; run login again.');
    return [202, { status: 'pending' }];
  }

  const machine = machineOf(store, req);
  const userId = machine.user_id;
  switch (route) {
    case 'POST /seen':
      return [200, { machine: machineOut(machine) }];
    case 'PUT /remote-folders': {
      const folders = body?.folders;
      if (folders !== null && (!Array.isArray(folders) || folders.some((f) => typeof f !== 'string' || !f))) {
        throw fail(400, 'invalid_request', '"folders" is a list of folder paths, or null to stop taking prompts');
      }
      db.prepare('UPDATE machines SET remote_folders = ? WHERE id = ?').run(
        folders === null ? null : JSON.stringify(folders),
        machine.id,
      );
      store.changed(userId, ['alerts']);
      return [200, { remote_folders: folders }];
    }
    case 'POST /alerts': {
      const tool = word(body, 'tool');
      const sessionId = text(body, 'session_id', { max: 200 });
      const duration = body?.duration_s ?? null;
      if (duration !== null && (typeof duration !== 'number' || duration < 0))
        throw fail(400, 'invalid_request', '"duration_s" is a number of seconds');
      const event = {
        id: newId(),
        user_id: userId,
        machine_id: machine.id,
        tool,
        type: word(body, 'type'),
        project: text(body, 'project', { max: 200 }),
        session_id: sessionId,
        session_label: text(body, 'session_label', { max: 200 }),
        duration_s: duration,
        summary: text(body, 'summary', { max: 4000 }),
        created_at: store.now(),
        app: text(body, 'app', { max: 100 }),
        tab: text(body, 'tab', { max: 100 }),
        link: text(body, 'link', { max: 2000 }),
      };
      const note = sessionId
        ? db
            .prepare(
              'SELECT session_note FROM events WHERE user_id = ? AND tool = ? AND session_id = ? AND session_note IS NOT NULL LIMIT 1',
            )
            .get(userId, tool, sessionId)
        : null;
      db.prepare(
        `INSERT INTO events (id, user_id, machine_id, tool, type, project, session_id, session_label, duration_s, summary,
         created_at, app, tab, link, session_note) VALUES (@id, @user_id, @machine_id, @tool, @type, @project, @session_id,
         @session_label, @duration_s, @summary, @created_at, @app, @tab, @link, @session_note)`,
      ).run({ ...event, session_note: note?.session_note ?? null });
      if (sessionId) {
        db.prepare(
          `UPDATE events SET resolved_at = ?, resolved_by = 'newer' WHERE user_id = ? AND tool = ? AND session_id = ?
           AND id <> ? AND resolved_at IS NULL AND archived_at IS NULL`,
        ).run(store.now(), userId, tool, sessionId, event.id);
      }
      store.changed(
        userId,
        sessionId && sessionOnItem(store, userId, tool, sessionId) ? ['alerts', 'checklist'] : ['alerts'],
      );
      return [200, { id: event.id, created_at: event.created_at }];
    }
    case 'POST /alerts/resolve': {
      const ids = body?.event_ids;
      const sessionId = text(body, 'session_id', { max: 200 });
      if (!Array.isArray(ids) && !sessionId)
        throw fail(400, 'invalid_request', 'Give "event_ids" (a list) or "session_id"');
      const by = text(body, 'by', { max: 32 }) || 'computer';
      const at = store.now();
      const result = Array.isArray(ids)
        ? db
            .prepare(
              `UPDATE events SET resolved_at = ?, resolved_by = ? WHERE user_id = ? AND machine_id = ? AND resolved_at IS NULL
            AND id IN (SELECT value FROM json_each(?))`,
            )
            .run(at, by, userId, machine.id, JSON.stringify(ids.map(String)))
        : db
            .prepare(
              `UPDATE events SET resolved_at = ?, resolved_by = ? WHERE user_id = ? AND machine_id = ? AND resolved_at IS NULL
            AND session_id = ?`,
            )
            .run(at, by, userId, machine.id, sessionId);
      if (result.changes) store.changed(userId, ['alerts', 'checklist']);
      return [200, { resolved: result.changes }];
    }
    case 'POST /items': {
      const item = createItem(store, userId, machine.id, {
        project: text(body, 'project', { max: 200 }) ?? '',
        title: text(body, 'title', { required: true, max: 120 }),
        description: text(body, 'description', { max: 4000 }),
        summary: text(body, 'summary', { max: 4000 }),
        running_since: time(body, 'running_since'),
        suggest_done: suggestion(body),
        tags: tags(body),
        session: sessionOf(body),
      });
      store.changed(userId, ['checklist']);
      return [200, { id: item.id, created_at: item.created_at }];
    }
    case 'PATCH /items/:id': {
      const item = ownItem(store, machine, id);
      updateItemAsAgent(store, item, {
        description: body?.description === undefined ? undefined : text(body, 'description', { max: 4000 }),
        summary: body?.summary === undefined ? undefined : text(body, 'summary', { max: 4000 }),
        running_since: body?.running_since === undefined ? undefined : time(body, 'running_since'),
        suggest_done: suggestion(body),
        tags: tags(body),
      });
      store.changed(userId, ['checklist']);
      return [200, { id: item.id }];
    }
    case 'POST /items/:id/sessions': {
      const item = ownItem(store, machine, id);
      attachSession(store, item, machine.id, sessionOf({ session: body }));
      store.changed(userId, ['checklist']);
      return [200, { id: item.id }];
    }
    case 'GET /prompts': {
      const since = store.clock.fromNow(-PROMPT_PICKUP_MS);
      const rows = db
        .prepare(
          `SELECT id, folder, prompt, created_at FROM remote_prompts WHERE machine_id = ? AND picked_at IS NULL
         AND link IS NULL AND error IS NULL AND created_at > ? ORDER BY created_at`,
        )
        .all(machine.id, since);
      const pick = db.prepare('UPDATE remote_prompts SET picked_at = ? WHERE id = ?');
      for (const r of rows) pick.run(store.now(), r.id);
      return [200, rows];
    }
    case 'POST /prompts/:id': {
      const link = text(body, 'link', { max: 2000 });
      const error = text(body, 'error', { max: 2000 });
      if (!link === !error) throw fail(400, 'invalid_request', 'Give exactly one of "link" and "error"');
      const result = db
        .prepare('UPDATE remote_prompts SET link = ?, error = ? WHERE id = ? AND machine_id = ?')
        .run(link, error, id, machine.id);
      if (!result.changes) throw fail(404, 'prompt_not_found', 'No such prompt for this computer.');
      store.changed(userId, ['prompts']);
      return [200, { id }];
    }
    default:
      throw fail(404, 'not_found', `The stand-in has no ${req.method} /companion/v1${path}`);
  }
}
