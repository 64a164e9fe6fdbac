// The sign-ins procedures: this device's sign-in record, and the user's sign-ins on all devices.
import { supabase } from './client';

export type SignInKind = 'desktop' | 'ios' | 'android' | 'web';

/** One row of `my_sign_ins`. */
export interface SignIn {
  id: string;
  kind: SignInKind | null;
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

export interface RegisterSignInParams {
  p_kind: SignInKind;
  p_name: string | null;
  p_os: string;
  p_app_version: string;
  p_machine_key: string | null;
  p_channel_id: string | null;
}

/** Records this device's sign-in; answers the backend's error message or null. */
export async function register(params: RegisterSignInParams): Promise<string | null> {
  const { error } = await supabase.rpc('register_sign_in', params);
  return error ? error.message : null;
}

export async function list(): Promise<{ data: SignIn[] | null; error: string | null }> {
  const { data, error } = await supabase.rpc('my_sign_ins');
  if (error) return { data: null, error: error.message };
  if (!Array.isArray(data)) return { data: null, error: 'The sign-in list could not be read.' };
  return { data: data as SignIn[], error: null };
}

/**
 * Ends one sign-in of the user; answers the backend's error message or null. With `token`, the call is made
 * with that access token in place of the session's (one this window has already signed out).
 */
export async function end(id: string, token?: string): Promise<string | null> {
  const call = supabase.rpc('end_sign_in', { p_session_id: id });
  const { error } = await (token === undefined ? call : call.setHeader('Authorization', `Bearer ${token}`));
  return error ? error.message : null;
}

/** Ends every sign-in of the user but this one; answers the backend's error message or null. */
export async function endOthers(): Promise<string | null> {
  const { error } = await supabase.rpc('end_other_sign_ins');
  return error ? error.message : null;
}
