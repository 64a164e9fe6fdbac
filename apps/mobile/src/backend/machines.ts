// The backend's `machines` table: the user's computers, as the alert screens read them.
import { supabase, type Machine } from './client';
import type { BackendError, Rows } from './events';

export type { Machine } from './client';

const MACHINES = 'machines';

/** What the home screen shows of a computer (it also decides whether sessions can start). */
export const MACHINE_LIST_COLUMNS = 'id, name, platform, last_seen_at, revoked_at, remote_folders';
/** What the alert detail and the archive show of a computer. */
export const MACHINE_COLUMNS = 'id, name, platform, last_seen_at, revoked_at';

/** Every computer row the user may read, unordered. */
export async function selectMachines(columns: string = MACHINE_LIST_COLUMNS): Promise<Rows<Machine>> {
  const { data, error } = await supabase.from(MACHINES).select(columns);
  if (error) return { data: null, error };
  return { data: (Array.isArray(data) ? data : []) as unknown as Machine[], error: null };
}

/** One computer by id; no match is `data: null` without an error. */
export async function selectMachine(
  id: string,
  columns: string = MACHINE_COLUMNS,
): Promise<{ data: Machine | null; error: BackendError | null }> {
  const { data, error } = await supabase.from(MACHINES).select(columns).eq('id', id).maybeSingle();
  return error ? { data: null, error } : { data: (data as unknown as Machine | null) ?? null, error: null };
}
