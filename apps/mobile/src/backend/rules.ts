// The `rules` table: one row per user listing the alert types that notify them.
import { supabase, type Answer } from './client';

export async function loadAlertTypes(): Promise<Answer<string[]>> {
  const { data, error } = await supabase.from('rules').select('event_types').single();
  if (error) return { data: null, error: error.message };
  const types = (data as { event_types?: unknown } | null)?.event_types;
  return { data: Array.isArray(types) ? types.filter((t): t is string => typeof t === 'string') : [], error: null };
}

/** Answers the backend's error message, or null once stored. */
export async function saveAlertTypes(userId: string, types: string[]): Promise<string | null> {
  const { error } = await supabase.from('rules').update({ event_types: types }).eq('user_id', userId);
  return error ? error.message : null;
}
