// The `machines` table: the selections of the home, alert, archive, settings, computer, new-session and
// setup screens, and the two writes the page makes (rename and delete). The backend answers only the
// signed-in user's rows.
import { supabase, type Answer, type Machine } from './client';
import type { BackendError, Rows } from './events';

export type { Machine } from './client';

const ALL_COLUMNS = 'id, name, platform, last_seen_at, revoked_at, remote_folders';
/** What the home screen shows of a computer (it also decides whether sessions can start). */
export const MACHINE_LIST_COLUMNS = ALL_COLUMNS;
/** What the alert detail, the archive and the checklist item show of a computer. */
export const MACHINE_COLUMNS = 'id, name, platform, last_seen_at, revoked_at';

const answer = <T>(data: T, error: { message: string } | null): Answer<T> =>
  error ? { data: null, error: error.message } : { data, error: null };

/** Every computer of the user, oldest first (settings screen). */
export async function list(): Promise<Answer<Machine[]>> {
  const { data, error } = await supabase.from('machines').select(ALL_COLUMNS).order('created_at', { ascending: true });
  return answer((data ?? []) as Machine[], error);
}

/** One computer by id, or null when no row has it (computer screen). */
export async function get(id: string): Promise<Answer<Machine | null>> {
  const { data, error } = await supabase.from('machines').select(ALL_COLUMNS).eq('id', id).maybeSingle();
  return answer((data ?? null) as Machine | null, error);
}

/** Every computer row the user may read, unordered (the alert screens keep them by id). */
export async function selectMachines(columns: string = MACHINE_LIST_COLUMNS): Promise<Rows<Machine>> {
  const { data, error } = await supabase.from('machines').select(columns);
  if (error) return { data: null, error };
  return { data: (Array.isArray(data) ? data : []) as unknown as Machine[], error: null };
}

/** One computer by id with the alert screens' columns; no match is `data: null` without an error. */
export async function selectMachine(
  id: string,
  columns: string = MACHINE_COLUMNS,
): Promise<{ data: Machine | null; error: BackendError | null }> {
  const { data, error } = await supabase.from('machines').select(columns).eq('id', id).maybeSingle();
  return error ? { data: null, error } : { data: (data as unknown as Machine | null) ?? null, error: null };
}

export type PromptMachine = Pick<Machine, 'id' | 'name' | 'remote_folders'>;

/** The computers that take prompts: not revoked, with a folder list (new-session screen). */
export async function listForPrompts(): Promise<Answer<PromptMachine[]>> {
  const { data, error } = await supabase
    .from('machines')
    .select('id, name, remote_folders')
    .is('revoked_at', null)
    .not('remote_folders', 'is', null)
    .order('created_at', { ascending: true });
  return answer((data ?? []) as PromptMachine[], error);
}

export type ConnectedMachine = Pick<Machine, 'id' | 'name'>;

/** The computers that are not revoked, oldest first (setup wizard). */
export async function listConnected(): Promise<Answer<ConnectedMachine[]>> {
  const { data, error } = await supabase
    .from('machines')
    .select('id, name')
    .is('revoked_at', null)
    .order('created_at', { ascending: true });
  return answer((data ?? []) as ConnectedMachine[], error);
}

/** Answers the backend's error message, or null once renamed. */
export async function rename(id: string, name: string): Promise<string | null> {
  const { error } = await supabase.from('machines').update({ name }).eq('id', id);
  return error ? error.message : null;
}

/** Answers the backend's error message, or null once removed. */
export async function remove(id: string): Promise<string | null> {
  const { error } = await supabase.from('machines').delete().eq('id', id);
  return error ? error.message : null;
}
