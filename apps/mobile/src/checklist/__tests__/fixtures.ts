import type { ChecklistItem, ChecklistSession } from '@/backend';

let n = 0;

/** An open item with no sessions; fields override. */
export function item(fields: Partial<ChecklistItem> = {}): ChecklistItem {
  n++;
  return {
    id: `i${n}`,
    project: 'web',
    title: `Item ${n}`,
    note: null,
    description: null,
    summary: null,
    tags: null,
    created_at: `2025-01-01T00:00:${String(n % 60).padStart(2, '0')}Z`,
    checked_at: null,
    done_suggested_at: null,
    done_reason: null,
    running_since: null,
    active_at: '2025-01-01T00:00:00Z',
    alerts: 0,
    sessions: [],
    ...fields,
  };
}

export function session(fields: Partial<ChecklistSession> = {}): ChecklistSession {
  return {
    label: null,
    tool: 'claude',
    session_id: 's1',
    machine: null,
    open: true,
    event_type: 'finished',
    running_since: null,
    moved_at: null,
    active_at: '2025-01-01T00:00:00Z',
    event_id: null,
    latest_event_id: null,
    link: null,
    ...fields,
  };
}

/** A promise with its resolve function outside. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
