// Remote prompts: queued with `send_remote_prompt`, answered by the computer in the row's link or error.
import { supabase, type Answer } from './client';

export async function send(machineId: string, folder: string, prompt: string): Promise<Answer<string>> {
  const { data, error } = await supabase.rpc('send_remote_prompt', {
    p_machine_id: machineId,
    p_folder: folder,
    p_prompt: prompt,
  });
  return error ? { data: null, error: error.message } : { data: String(data), error: null };
}

export type PromptAnswer = { link: string | null; error: string | null };

/** The prompt's link and error; both null when the row, the values or the read are missing. */
export async function readAnswer(id: string): Promise<PromptAnswer> {
  try {
    const { data, error } = await supabase.from('remote_prompts').select('link, error').eq('id', id).maybeSingle();
    if (error || !data) return { link: null, error: null };
    const row = data as { link?: unknown; error?: unknown };
    const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
    return { link: text(row.link), error: text(row.error) };
  } catch {
    return { link: null, error: null };
  }
}
