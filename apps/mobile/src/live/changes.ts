// Which kinds of data a successful backend request changed, as the relay's `changed` notices name them.

export type ChangeKind = 'alerts' | 'checklist' | 'jobs' | 'prompts';

export const RPC_CHANGE_KINDS: Readonly<Record<string, readonly ChangeKind[]>> = {
  send_remote_prompt: ['prompts'],
  clear_my_checklist: ['checklist', 'jobs'],
  set_checklist_item_checked: ['checklist'],
  set_checklist_item_note: ['checklist'],
  set_checklist_item_order: ['checklist'],
  set_checklist_item_tag: ['checklist'],
  set_checklist_project_order: ['checklist'],
  rename_checklist_item: ['checklist'],
  dismiss_checklist_suggestion: ['checklist'],
  remove_checked_items: ['checklist'],
  set_session_note: ['alerts', 'checklist'],
};

// Archiving alerts is announced through the relay's own endpoint instead, so `events` is not here.
export const TABLE_CHANGE_KINDS: Readonly<Record<string, readonly ChangeKind[]>> = {
  machines: ['alerts'],
};

const NONE: readonly ChangeKind[] = [];

function row(table: Readonly<Record<string, readonly ChangeKind[]>>, name: string): readonly ChangeKind[] {
  return Object.prototype.hasOwnProperty.call(table, name) ? table[name] : NONE;
}

/** The change kinds of one successful request: `path` is what follows "/rest/v1/" in its URL. */
export function writeChanges(method: string, path: string): readonly ChangeKind[] {
  const verb = method.toUpperCase();
  if (verb === 'GET' || verb === 'HEAD') return NONE;
  const q = path.indexOf('?');
  const rest = (q >= 0 ? path.slice(0, q) : path).replace(/^\/+/, '');
  if (rest.startsWith('rpc/')) return row(RPC_CHANGE_KINDS, rest.slice('rpc/'.length));
  return row(TABLE_CHANGE_KINDS, rest);
}
