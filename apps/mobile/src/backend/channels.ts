// The `channels` table: the user's alert channels; phones are the enabled rows of kind "expo".
import { supabase, type Answer } from './client';

export type Phone = { id: string; name: string };

export async function listPhones(): Promise<Answer<Phone[]>> {
  const { data, error } = await supabase
    .from('channels')
    .select('id, name')
    .eq('kind', 'expo')
    .is('disabled_at', null)
    .order('created_at', { ascending: true });
  return error ? { data: null, error: error.message } : { data: (data ?? []) as Phone[], error: null };
}

/** Answers the backend's error message, or null once the phone is removed. */
export async function removePhone(id: string): Promise<string | null> {
  const { error } = await supabase.from('channels').delete().eq('id', id);
  return error ? error.message : null;
}
