// The backend's `events` table (one row per alert): what the checklist item screen reads and archives.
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

const EVENTS = 'events';

/** Sets `archived_at` of the listed alerts; answers the error's message or null. */
export async function updateArchivedAt(ids: readonly string[], archivedAt: string | null): Promise<string | null> {
  const { error } = await supabase
    .from(EVENTS)
    .update({ archived_at: archivedAt })
    .in('id', [...ids]);
  return error ? error.message : null;
}
