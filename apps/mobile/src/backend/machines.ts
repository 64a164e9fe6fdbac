// The `machines` table: the selections of the settings, computer, new-session and setup screens, and the
// two writes the page makes (rename and delete). The backend answers only the signed-in user's rows.
import { supabase, type Answer, type Machine } from './client';

export type { Machine } from './client';

const ALL_COLUMNS = 'id, name, platform, last_seen_at, revoked_at, remote_folders';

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

/** Whether the computer has sent any alert yet; a failed read counts as none. */
export async function hasFirstAlert(machineId: string): Promise<boolean> {
  const { data, error } = await supabase.from('events').select('id').eq('machine_id', machineId).limit(1).maybeSingle();
  return !error && data != null;
}
