// The tables the page reads through the REST interface: their visible columns and types, and what
// the page may change. Types: text, number, time, list (a JSON list of texts).
// Every table holds a user_id; each user reads and writes only their own rows.

export const TABLES = {
  events: {
    columns: {
      id: 'text',
      user_id: 'text',
      machine_id: 'text',
      tool: 'text',
      type: 'text',
      project: 'text',
      session_id: 'text',
      session_label: 'text',
      duration_s: 'number',
      summary: 'text',
      created_at: 'time',
      archived_at: 'time',
      resolved_at: 'time',
      resolved_by: 'text',
      app: 'text',
      tab: 'text',
      link: 'text',
      session_note: 'text',
    },
    writable: ['archived_at'],
    deletable: false,
  },
  machines: {
    columns: {
      id: 'text',
      user_id: 'text',
      name: 'text',
      platform: 'text',
      last_seen_at: 'time',
      revoked_at: 'time',
      remote_folders: 'list',
      created_at: 'time',
    },
    writable: ['name'],
    deletable: true,
  },
  channels: {
    columns: { id: 'text', user_id: 'text', kind: 'text', name: 'text', disabled_at: 'time', created_at: 'time' },
    writable: [],
    deletable: true,
  },
  rules: {
    columns: { user_id: 'text', event_types: 'list', updated_at: 'time' },
    writable: ['event_types'],
    deletable: false,
  },
  remote_prompts: {
    columns: {
      id: 'text',
      user_id: 'text',
      machine_id: 'text',
      folder: 'text',
      prompt: 'text',
      link: 'text',
      error: 'text',
      created_at: 'time',
      picked_at: 'time',
    },
    writable: [],
    deletable: false,
  },
};

/** A stored row as the REST interface answers it: visible columns only, lists parsed. */
export function rowOut(table, row) {
  const out = {};
  for (const [name, type] of Object.entries(TABLES[table].columns)) {
    const v = row[name];
    out[name] = v === undefined ? null : type === 'list' && v !== null ? JSON.parse(v) : v;
  }
  return out;
}
