import type { AlertEvent } from '../../backend';

let next = 0;

/** A finished, open alert without project or session; fields override. */
export const alertEvent = (fields: Partial<AlertEvent> = {}): AlertEvent => ({
  id: `e${++next}`,
  tool: 'claude',
  type: 'finished',
  project: null,
  session_id: null,
  session_label: null,
  duration_s: null,
  summary: null,
  created_at: '2026-03-10T12:00:00.000000+00:00',
  archived_at: null,
  resolved_at: null,
  resolved_by: null,
  app: null,
  tab: null,
  link: null,
  session_note: null,
  machine_id: null,
  ...fields,
});
