// The sign-in this window keeps on disk, noted in the clear (its id is no secret). A sign-in the window
// can no longer use (its sealed session unreadable after the key changed, or signed out here while the
// backend could not be told) is ended when the same user signs in here again, so that this computer shows
// once among their sign-ins.
import { auth, type Session } from '@/backend';

import { endSignIn } from './signIns';

const KEY = 'quorvex.sign_in';

interface Noted {
  user: string;
  id: string;
}

function noted(): Noted | null {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    const { user, id } = (value ?? {}) as Partial<Noted>;
    return typeof user === 'string' && typeof id === 'string' ? { user, id } : null;
  } catch {
    return null;
  }
}

/** Forgets the noted sign-in: the backend has ended it. */
export function forgetThisSignIn(): void {
  try {
    localStorage.removeItem(KEY);
  } catch {
    // Nothing noted that could be forgotten.
  }
}

/**
 * Notes the sign-in of `session`, kept on disk, as this window's, and ends the one noted before when it was
 * the same user's. A sign-in kept in memory only changes nothing: the one on disk is still this window's.
 */
export async function noteThisSignIn(session: Session): Promise<void> {
  const id = auth.signInIdOf(session.access_token);
  const user = session.user?.id;
  if (!id || !user || !auth.sessionKeptOnDisk()) return;
  const before = noted();
  try {
    localStorage.setItem(KEY, JSON.stringify({ user, id }));
  } catch {
    return;
  }
  if (!before || before.user !== user || before.id === id) return;
  const error = await endSignIn(before.id);
  if (error) console.warn('Earlier sign-in of this computer not ended:', error);
}
