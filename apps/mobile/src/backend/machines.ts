// The backend's `machines` table: the user's computers, as the checklist item screen reads them.
import { supabase, type Machine } from './client';

export type { Machine } from './client';

export interface BackendError {
  message: string;
}

export type Rows<T> = { data: T[]; error: null } | { data: null; error: BackendError };

const MACHINES = 'machines';

/** What the lists of alerts show of a computer. */
export const MACHINE_COLUMNS = 'id, name, platform, last_seen_at, revoked_at';

/** Every computer row the user may read, unordered. */
export async function selectMachines(columns: string = MACHINE_COLUMNS): Promise<Rows<Machine>> {
  const { data, error } = await supabase.from(MACHINES).select(columns);
  if (error) return { data: null, error };
  return { data: (Array.isArray(data) ? data : []) as unknown as Machine[], error: null };
}
