// This computer's sign-in as the backend records it, and the user's sign-ins on all devices.
import { supabase } from '../backend/client';
import { thisComputer, type ThisComputer } from '../host/bridge';

export interface SignIn {
  id: string;
  kind: 'desktop' | 'ios' | 'android' | 'web' | null;
  name: string | null;
  machine_name: string | null;
  machine_id: string | null;
  user_agent: string | null;
  os: string | null;
  gets_alerts: boolean;
  current: boolean;
  last_active_at: string;
  signed_in_at: string;
  ip: string | null;
}

const textOr = <T,>(value: unknown, fallback: T): string | T => (typeof value === 'string' ? value : fallback);

/** The host's record with every field of the wrong type replaced by what a failed call gives. */
function computerRecord(answer: unknown): ThisComputer {
  const r = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  return {
    name: textOr(r.name, null),
    os: textOr(r.os, ''),
    app_version: textOr(r.app_version, ''),
    machine_key: textOr(r.machine_key, null),
  };
}

/** Records this sign-in with this computer's details; failures are only logged and never retried. */
export async function registerSignIn(): Promise<void> {
  try {
    const computer = computerRecord(await thisComputer());
    const { error } = await supabase.rpc('register_sign_in', {
      p_kind: 'desktop',
      p_name: computer.name,
      p_os: computer.os,
      p_app_version: computer.app_version,
      p_machine_key: computer.machine_key,
      p_channel_id: null,
    });
    if (error) console.warn('Sign-in not recorded:', error.message);
  } catch (failure) {
    console.warn('Sign-in not recorded:', failure);
  }
}

export async function loadSignIns(): Promise<{ data: SignIn[] | null; error: string | null }> {
  const { data, error } = await supabase.rpc('my_sign_ins');
  if (error) return { data: null, error: error.message };
  if (!Array.isArray(data)) return { data: null, error: 'The sign-in list could not be read.' };
  return { data: data as SignIn[], error: null };
}

/** Ends one sign-in of the user; answers the backend's error message or null. */
export async function endSignIn(id: string): Promise<string | null> {
  const { error } = await supabase.rpc('end_sign_in', { p_session_id: id });
  return error ? error.message : null;
}

/** Ends every sign-in of the user but this one; answers the backend's error message or null. */
export async function endOtherSignIns(): Promise<string | null> {
  const { error } = await supabase.rpc('end_other_sign_ins');
  return error ? error.message : null;
}
