// The backend's `events` table (one row per alert) and the procedure that stores session notes.
// The page never creates or deletes rows: it sets and clears `archived_at` and writes notes.
import { supabase } from './client';

/** One alert as the page selects it, in the order of `ALERT_COLUMNS`. */
export interface AlertEvent {
  id: string;
  tool: string;
  type: string;
  project: string | null;
  session_id: string | null;
  session_label: string | null;
  duration_s: number | null;
  summary: string | null;
  created_at: string;
  archived_at: string | null;
  resolved_at: string | null;
  resolved_by: string | null;
  app: string | null;
  tab: string | null;
  link: string | null;
  session_note: string | null;
  machine_id: string | null;
}

export const ALERT_COLUMNS =
  'id, tool, type, project, session_id, session_label, duration_s, summary, created_at, archived_at, resolved_at, resolved_by, app, tab, link, session_note, machine_id';

const EVENTS = 'events';

export interface BackendError {
  message: string;
}

export type Rows<T> = { data: T[]; error: null } | { data: null; error: BackendError };

/** Restricts the open-list query; each set field must match exactly. */
export interface OpenQuery {
  types?: readonly string[];
  machineId?: string | null;
  project?: string | null;
  limit: number;
}

function rows<T>(answer: { data: unknown; error: BackendError | null }): Rows<T> {
  if (answer.error) return { data: null, error: answer.error };
  return { data: (Array.isArray(answer.data) ? answer.data : []) as T[], error: null };
}

/** Open alerts (neither archived nor resolved), newest first. */
export async function selectOpenEvents(q: OpenQuery): Promise<Rows<AlertEvent>> {
  let query = supabase.from(EVENTS).select(ALERT_COLUMNS).is('archived_at', null).is('resolved_at', null);
  if (q.types) query = query.in('type', [...q.types]);
  if (q.machineId != null) query = query.eq('machine_id', q.machineId);
  if (q.project != null) query = query.eq('project', q.project);
  return rows(await query.order('created_at', { ascending: false }).limit(q.limit));
}

/** Archived alerts, most recently archived first. */
export async function selectArchivedEvents(limit: number): Promise<Rows<AlertEvent>> {
  return rows(
    await supabase
      .from(EVENTS)
      .select(ALERT_COLUMNS)
      .not('archived_at', 'is', null)
      .order('archived_at', { ascending: false })
      .limit(limit),
  );
}

/** Alerts handled at the computer and not archived, most recently handled first. */
export async function selectResolvedEvents(limit: number): Promise<Rows<AlertEvent>> {
  return rows(
    await supabase
      .from(EVENTS)
      .select(ALERT_COLUMNS)
      .is('archived_at', null)
      .not('resolved_at', 'is', null)
      .order('resolved_at', { ascending: false })
      .limit(limit),
  );
}

/** One alert by id; no match is `data: null` without an error. */
export async function selectEvent(id: string): Promise<{ data: AlertEvent | null; error: BackendError | null }> {
  const { data, error } = await supabase.from(EVENTS).select(ALERT_COLUMNS).eq('id', id).maybeSingle();
  return error ? { data: null, error } : { data: (data as AlertEvent | null) ?? null, error: null };
}

/** Whether the computer has sent any alert yet; a failed read counts as none. */
export async function hasFirstAlert(machineId: string): Promise<boolean> {
  const { data, error } = await supabase.from(EVENTS).select('id').eq('machine_id', machineId).limit(1).maybeSingle();
  return !error && data != null;
}

/** Sets `archived_at` of the listed alerts; answers the error's message or null. */
export async function updateArchivedAt(ids: readonly string[], archivedAt: string | null): Promise<string | null> {
  const { error } = await supabase
    .from(EVENTS)
    .update({ archived_at: archivedAt })
    .in('id', [...ids]);
  return error ? error.message : null;
}

/**
 * Archives every open alert created at or before `createdAt` within the filter; answers the rows it
 * changed ({id, created_at}) or the error's message.
 */
export async function archiveOpenUpTo(
  createdAt: string,
  archivedAt: string,
  filter: { machineId: string | null; project: string | null },
): Promise<{ data: { id: string; created_at: string }[]; error: null } | { data: null; error: string }> {
  let query = supabase
    .from(EVENTS)
    .update({ archived_at: archivedAt })
    .is('archived_at', null)
    .is('resolved_at', null)
    .lte('created_at', createdAt);
  if (filter.machineId != null) query = query.eq('machine_id', filter.machineId);
  if (filter.project != null) query = query.eq('project', filter.project);
  const { data, error } = await query.select('id, created_at');
  if (error) return { data: null, error: error.message };
  return { data: (data ?? []) as { id: string; created_at: string }[], error: null };
}

/** Stores the note of an alert's session; answers the stored note (null for none) or the error's message. */
export async function callSetSessionNote(
  eventId: string,
  note: string,
): Promise<{ note: string | null; error: null } | { note?: undefined; error: string }> {
  const { data, error } = await supabase.rpc('set_session_note', { p_event_id: eventId, p_note: note });
  if (error) return { error: error.message };
  return { note: typeof data === 'string' ? data : null, error: null };
}
