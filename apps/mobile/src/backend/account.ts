// The account procedures: billing state (only whether alerts are e-mailed), e-mail alerts, deletion.
import { supabase, type Answer } from './client';

/** `email_on` of `my_billing`; an error also when the call answers nothing usable. */
export async function loadEmailAlerts(): Promise<Answer<boolean>> {
  const { data, error } = await supabase.rpc('my_billing');
  if (error) return { data: null, error: error.message };
  const on = (data as { email_on?: unknown } | null)?.email_on;
  if (typeof on !== 'boolean') return { data: null, error: 'The answer holds no e-mail setting.' };
  return { data: on, error: null };
}

export async function setEmailAlerts(on: boolean): Promise<string | null> {
  const { error } = await supabase.rpc('set_email_alerts', { p_on: on });
  return error ? error.message : null;
}

export async function remove(): Promise<string | null> {
  const { error } = await supabase.rpc('delete_account');
  return error ? error.message : null;
}
