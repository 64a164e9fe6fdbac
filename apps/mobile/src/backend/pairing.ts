// Pairing and approval: a pairing code for the install command, and approving a waiting computer by
// the code it shows.
import { supabase, type Answer } from './client';

export type PairingCode = { code: string; expires_at: string };

export type DeviceCodeInfo = {
  hostname: string | null;
  platform: string;
  age_s: number;
  requested_from: string | null;
};

/** A new pairing code; an error also when the answer is not a code. */
export async function newCode(): Promise<Answer<PairingCode>> {
  const { data, error } = await supabase.rpc('get_pairing_code');
  if (error) return { data: null, error: error.message };
  const r = data as Partial<PairingCode> | null;
  if (!r || typeof r.code !== 'string') return { data: null, error: 'No pairing code was given.' };
  return { data: { code: r.code, expires_at: String(r.expires_at ?? '') }, error: null };
}

/** The computer waiting with `code`, or null when none is. */
export async function codeInfo(code: string): Promise<Answer<DeviceCodeInfo | null>> {
  const { data, error } = await supabase.rpc('device_code_info', { p_user_code: code });
  return error ? { data: null, error: error.message } : { data: (data ?? null) as DeviceCodeInfo | null, error: null };
}

/** Connects the computer waiting with `code`; answers the name it was connected under (or null). */
export async function approve(code: string, name: string | null): Promise<Answer<string | null>> {
  const { data, error } = await supabase.rpc('approve_device_code', { p_user_code: code, p_machine_name: name });
  if (error) return { data: null, error: error.message };
  const machineName = (data as { machine_name?: unknown } | null)?.machine_name;
  return { data: typeof machineName === 'string' && machineName !== '' ? machineName : null, error: null };
}
