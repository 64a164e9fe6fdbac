// The checklist: the page's procedures (items with their sessions, check, rename, note, tags, orders,
// removal) and what a computer's coding agent does (create items, sort sessions onto them, suggest done).
import { newId } from './store.js';
import { raise } from './procedures.js';

export const CHECKLIST_TAGS = ['verify', 'release', 'waiting'];
const TITLE_MAX = 120;
const NOTE_MAX = 1000;
const ITEM_ORDER_MAX = 500;
const PROJECT_ORDER_MAX = 100;
export const ALERT_COLUMNS = [
  'id',
  'tool',
  'type',
  'project',
  'session_id',
  'session_label',
  'duration_s',
  'summary',
  'created_at',
  'archived_at',
  'resolved_at',
  'resolved_by',
  'app',
  'tab',
  'link',
  'session_note',
  'machine_id',
];

function ownedItem(store, userId, id) {
  const item = store.db.prepare('SELECT * FROM checklist_items WHERE id = ? AND user_id = ?').get(id, userId);
  if (!item) throw raise('item_not_found');
  return item;
}

/** One item as `my_checklist` answers it, with its sessions (newest activity first). */
export function itemJson(store, item) {
  const { db } = store;
  const sessions = db
    .prepare(
      'SELECT cs.*, m.name AS machine FROM checklist_sessions cs LEFT JOIN machines m ON m.id = cs.machine_id WHERE cs.item_id = ?',
    )
    .all(item.id);
  const eventsOf = db.prepare(
    'SELECT id, type, created_at, archived_at, resolved_at, link FROM events WHERE user_id = ? AND tool = ? AND session_id = ? ORDER BY created_at DESC',
  );
  let alerts = 0;
  let activeAt = item.created_at;
  let running = item.running_since;
  const out = sessions.map((s) => {
    const events = eventsOf.all(item.user_id, s.tool, s.session_id);
    alerts += events.length;
    const newest = events[0];
    const open = events.find((e) => !e.archived_at && !e.resolved_at);
    const active = newest ? newest.created_at : s.added_at;
    if (active > activeAt) activeAt = active;
    if (!s.moved_at && s.running_since && (!running || s.running_since < running)) running = s.running_since;
    return {
      label: s.label,
      tool: s.tool,
      session_id: s.session_id,
      machine: s.machine ?? null,
      open: Boolean(!s.moved_at && newest && newest === open),
      event_type: newest ? newest.type : 'finished',
      running_since: s.running_since,
      moved_at: s.moved_at,
      active_at: active,
      event_id: open ? open.id : null,
      latest_event_id: newest ? newest.id : null,
      link: events.find((e) => e.link)?.link ?? null,
    };
  });
  out.sort((a, b) => (a.active_at < b.active_at ? 1 : a.active_at > b.active_at ? -1 : 0));
  return {
    id: item.id,
    project: item.project,
    title: item.title,
    note: item.note,
    description: item.description,
    summary: item.summary,
    tags: item.tags ? JSON.parse(item.tags) : null,
    created_at: item.created_at,
    checked_at: item.checked_at,
    done_suggested_at: item.done_suggested_at,
    done_reason: item.done_reason,
    running_since: running,
    active_at: activeAt,
    alerts,
    sessions: out,
  };
}

function orders(store, userId) {
  const row = store.db.prepare('SELECT * FROM checklist_orders WHERE user_id = ?').get(userId);
  return row ? { projects: JSON.parse(row.projects), items: JSON.parse(row.items) } : { projects: [], items: [] };
}

function saveOrder(store, userId, column, list) {
  store.db
    .prepare(
      `INSERT INTO checklist_orders (user_id, ${column}) VALUES (?, ?) ON CONFLICT(user_id) DO UPDATE SET ${column} = excluded.${column}`,
    )
    .run(userId, JSON.stringify(list));
}

const setItem = (store, id, fields) => {
  const keys = Object.keys(fields);
  store.db
    .prepare(`UPDATE checklist_items SET ${keys.map((k) => `${k} = ?`).join(', ')} WHERE id = ?`)
    .run(...keys.map((k) => fields[k]), id);
};

export const CHECKLIST_PROCEDURES = {
  my_checklist: {
    params: {},
    run({ store, user }) {
      store.purge();
      const items = store.db
        .prepare('SELECT * FROM checklist_items WHERE user_id = ? ORDER BY created_at')
        .all(user.id);
      return items.map((item) => itemJson(store, item));
    },
  },
  checklist_item_alerts: {
    params: { p_item_id: 'text' },
    run({ store, user }, { p_item_id }) {
      ownedItem(store, user.id, p_item_id);
      return store.db
        .prepare(
          `SELECT ${ALERT_COLUMNS.map((c) => `e.${c}`).join(', ')} FROM events e JOIN checklist_sessions cs
           ON cs.user_id = e.user_id AND cs.tool = e.tool AND cs.session_id = e.session_id
           WHERE cs.item_id = ? AND e.user_id = ? ORDER BY e.created_at DESC`,
        )
        .all(p_item_id, user.id);
    },
  },
  set_checklist_item_checked: {
    params: { p_item_id: 'text', p_checked: 'bool' },
    run({ store, user }, { p_item_id, p_checked }) {
      if (p_checked === null) throw raise('p_checked must be true or false');
      const item = ownedItem(store, user.id, p_item_id);
      if (!p_checked) setItem(store, item.id, { checked_at: null });
      else if (!item.checked_at)
        setItem(store, item.id, { checked_at: store.now(), done_suggested_at: null, done_reason: null });
    },
  },
  rename_checklist_item: {
    params: { p_item_id: 'text', p_title: 'text' },
    run({ store, user }, { p_item_id, p_title }) {
      const item = ownedItem(store, user.id, p_item_id);
      const title = (p_title || '').replace(/\s+/g, ' ').trim();
      if (!title) throw raise('empty_title');
      if (title.length > TITLE_MAX) throw raise('title_too_long', `A title has at most ${TITLE_MAX} characters.`);
      setItem(store, item.id, { title });
      return title;
    },
  },
  dismiss_checklist_suggestion: {
    params: { p_item_id: 'text' },
    run({ store, user }, { p_item_id }) {
      setItem(store, ownedItem(store, user.id, p_item_id).id, { done_suggested_at: null, done_reason: null });
    },
  },
  remove_checked_items: {
    params: { p_item_id: 'text' },
    run({ store, user }, { p_item_id }) {
      const item = store.db
        .prepare('SELECT * FROM checklist_items WHERE id = ? AND user_id = ?')
        .get(p_item_id, user.id);
      if (!item) return; // already removed
      if (!item.checked_at) throw raise('item_not_done', 'Only done items are removed; mark it done first.');
      store.db.prepare('DELETE FROM checklist_items WHERE id = ?').run(item.id);
    },
  },
  set_checklist_item_note: {
    params: { p_item_id: 'text', p_note: 'text' },
    run({ store, user }, { p_item_id, p_note }) {
      const item = ownedItem(store, user.id, p_item_id);
      const note = p_note === null || p_note.trim() === '' ? null : p_note;
      if (note && note.length > NOTE_MAX) throw raise('note_too_long', `A note has at most ${NOTE_MAX} characters.`);
      setItem(store, item.id, { note });
      return note;
    },
  },
  set_checklist_item_tag: {
    params: { p_item_id: 'text', p_tag: 'text', p_on: 'bool' },
    run({ store, user }, { p_item_id, p_tag, p_on }) {
      const item = ownedItem(store, user.id, p_item_id);
      if (!CHECKLIST_TAGS.includes(p_tag)) throw raise('invalid_tag', `Tags: ${CHECKLIST_TAGS.join(', ')}.`);
      if (p_on === null) throw raise('p_on must be true or false');
      const tags = { ...(item.tags ? JSON.parse(item.tags) : {}), [p_tag]: p_on ? 'person' : 'off' };
      setItem(store, item.id, { tags: JSON.stringify(tags) });
      return tags;
    },
  },
  clear_my_checklist: {
    params: {},
    run({ store, user }) {
      store.db.prepare('DELETE FROM checklist_items WHERE user_id = ?').run(user.id);
      saveOrder(store, user.id, 'items', []);
    },
  },
  my_checklist_project_order: { params: {}, run: ({ store, user }) => orders(store, user.id).projects },
  set_checklist_project_order: {
    params: { p_projects: 'list' },
    run({ store, user }, { p_projects }) {
      if (!p_projects || p_projects.length > PROJECT_ORDER_MAX)
        throw raise('invalid_project_order', `A list of at most ${PROJECT_ORDER_MAX} names.`);
      saveOrder(store, user.id, 'projects', p_projects);
    },
  },
  my_checklist_item_order: { params: {}, run: ({ store, user }) => orders(store, user.id).items },
  set_checklist_item_order: {
    params: { p_items: 'list' },
    run({ store, user }, { p_items }) {
      if (!p_items || p_items.length > ITEM_ORDER_MAX)
        throw raise('invalid_item_order', `A list of at most ${ITEM_ORDER_MAX} ids.`);
      saveOrder(store, user.id, 'items', p_items);
    },
  },
};

/** Sorts a session onto an item; the session moves away from any other item of the user. */
export function attachSession(store, item, machineId, session) {
  const at = store.now();
  store.db
    .prepare(
      'UPDATE checklist_sessions SET moved_at = ?, running_since = NULL WHERE user_id = ? AND tool = ? AND session_id = ? AND item_id <> ? AND moved_at IS NULL',
    )
    .run(at, item.user_id, session.tool, session.session_id, item.id);
  store.db
    .prepare(
      `INSERT INTO checklist_sessions (item_id, user_id, tool, session_id, label, machine_id, running_since, added_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(item_id, tool, session_id) DO UPDATE SET
       label = COALESCE(excluded.label, label), machine_id = excluded.machine_id,
       running_since = excluded.running_since, moved_at = NULL`,
    )
    .run(
      item.id,
      item.user_id,
      session.tool,
      session.session_id,
      session.label ?? null,
      machineId,
      session.running_since ?? null,
      at,
    );
}

/** Creates an item as a computer's coding agent does; answers the stored row. */
export function createItem(store, userId, machineId, fields) {
  const id = newId();
  store.db
    .prepare(
      'INSERT INTO checklist_items (id, user_id, project, title, description, summary, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    )
    .run(
      id,
      userId,
      fields.project ?? '',
      fields.title,
      fields.description ?? null,
      fields.summary ?? null,
      store.now(),
    );
  const item = store.db.prepare('SELECT * FROM checklist_items WHERE id = ?').get(id);
  updateItemAsAgent(store, item, fields);
  if (fields.session) attachSession(store, item, machineId, fields.session);
  return store.db.prepare('SELECT * FROM checklist_items WHERE id = ?').get(id);
}

/**
 * What an agent may change on an item: description, summary, running_since, a done suggestion
 * (`suggest_done`: a reason text, true, or null/false to withdraw) and tags (true/false per tag;
 * a tag the user set, on or off, stays as the user set it).
 */
export function updateItemAsAgent(store, item, fields) {
  const set = {};
  for (const k of ['description', 'summary', 'running_since']) if (fields[k] !== undefined) set[k] = fields[k];
  if (fields.suggest_done !== undefined) {
    const on = fields.suggest_done !== null && fields.suggest_done !== false;
    set.done_suggested_at = on ? store.now() : null;
    set.done_reason = on && typeof fields.suggest_done === 'string' ? fields.suggest_done : null;
  }
  if (fields.tags) {
    const tags = item.tags ? JSON.parse(item.tags) : {};
    for (const [tag, on] of Object.entries(fields.tags)) {
      if (!CHECKLIST_TAGS.includes(tag) || tags[tag] === 'person' || tags[tag] === 'off') continue;
      if (on) tags[tag] = 'ai';
      else delete tags[tag];
    }
    set.tags = JSON.stringify(tags);
  }
  if (Object.keys(set).length) setItem(store, item.id, set);
}

/**
 * Arranges a user's checklist as the user would: marks items done (`done`, ids) and writes the orders
 * (`item_order`, `project_order`). For demo data and tests.
 */
export function arrangeChecklist(store, userId, { done = [], item_order: items, project_order: projects } = {}) {
  for (const id of done) {
    const item = store.db.prepare('SELECT * FROM checklist_items WHERE id = ? AND user_id = ?').get(String(id), userId);
    if (item && !item.checked_at)
      setItem(store, item.id, { checked_at: store.now(), done_suggested_at: null, done_reason: null });
  }
  if (Array.isArray(items)) saveOrder(store, userId, 'items', items.map(String).slice(0, ITEM_ORDER_MAX));
  if (Array.isArray(projects)) saveOrder(store, userId, 'projects', projects.map(String).slice(0, PROJECT_ORDER_MAX));
  store.changed(userId, ['checklist']);
}
