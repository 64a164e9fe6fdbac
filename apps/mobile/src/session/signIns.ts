// This computer's sign-in as the backend records it, and the user's sign-ins on all devices.
import { signIns } from '@/backend';
import { thisComputer, type ThisComputer } from '@/host';

export type { SignIn } from '@/backend';

const textOr = <T>(value: unknown, fallback: T): string | T => (typeof value === 'string' ? value : fallback);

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
    const error = await signIns.register({
      p_kind: 'desktop',
      p_name: computer.name,
      p_os: computer.os,
      p_app_version: computer.app_version,
      p_machine_key: computer.machine_key,
      p_channel_id: null,
    });
    if (error) console.warn('Sign-in not recorded:', error);
  } catch (failure) {
    console.warn('Sign-in not recorded:', failure);
  }
}

// Read when called, so that loading this module asks nothing of the backend module yet.

/** The user's sign-ins on all devices, or the reason they could not be loaded. */
export const loadSignIns = () => signIns.list();

/** Ends one sign-in of the user, with the session's token or `token`; answers the backend's error message or null. */
export const endSignIn = (id: string, token?: string) => signIns.end(id, token);

/** Ends every sign-in of the user but this one; answers the backend's error message or null. */
export const endOtherSignIns = () => signIns.endOthers();
