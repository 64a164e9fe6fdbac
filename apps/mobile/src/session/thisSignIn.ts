// The sign-ins of this computer that this window holds or left open, per user, noted in the clear (their ids
// are no secret), and which of them is kept on disk. A sign-in the window can no longer use (its sealed
// session unreadable after the key changed, kept in memory only and gone with the window, or signed out
// here while the backend could not be told) is ended when the same user signs in here again, so that this
// computer shows once among their sign-ins.
import { auth, type Session } from '@/backend';

import { endSignIn } from './signIns';

const KEY = 'quorvex.sign_in';

interface Noted {
  user: string;
  id: string;
}

interface Notes {
  /** The sign-in whose session is stored on disk. */
  disk: Noted | null;
  /** Per user, the sign-ins of theirs not known to be ended. */
  open: { [user: string]: string[] };
}

const isText = (value: unknown): value is string => typeof value === 'string';

function asNoted(value: unknown): Noted | null {
  const { user, id } = (value ?? {}) as Partial<Noted>;
  return isText(user) && isText(id) ? { user, id } : null;
}

function read(): Notes {
  let value: unknown;
  try {
    value = JSON.parse(localStorage.getItem(KEY) ?? 'null');
  } catch {
    value = null;
  }
  const given = (typeof value === 'object' && value !== null ? value : {}) as { [key: string]: unknown };
  // An earlier version noted only the sign-in on disk.
  const single = asNoted(given);
  if (single) return { disk: single, open: { [single.user]: [single.id] } };
  const open: Notes['open'] = {};
  if (typeof given.open === 'object' && given.open !== null) {
    for (const [user, ids] of Object.entries(given.open)) {
      if (Array.isArray(ids)) open[user] = ids.filter(isText);
    }
  }
  return { disk: asNoted(given.disk), open };
}

function write(notes: Notes): boolean {
  for (const user of Object.keys(notes.open)) if (notes.open[user].length === 0) delete notes.open[user];
  try {
    localStorage.setItem(KEY, JSON.stringify(notes));
    return true;
  } catch {
    return false;
  }
}

/** Forgets `id` of `user`: the backend has ended it. */
export function forgetThisSignIn(user: string, id: string | null): void {
  const notes = read();
  notes.open[user] = (notes.open[user] ?? []).filter((open) => open !== id);
  if (notes.disk?.id === id) notes.disk = null;
  write(notes);
}

/** Forgets every sign-in of `user`, and removes their stored session: the account is gone, and they with it. */
export async function forgetUser(user: string): Promise<void> {
  const notes = read();
  const stored = notes.disk?.user === user;
  if (stored) notes.disk = null;
  delete notes.open[user];
  write(notes);
  if (stored) await auth.dropStoredSession();
}

/**
 * After `user` signed out here of `id` (its session already removed), ends with its `token` every other
 * sign-in of theirs this window holds: their session stored on disk, when the one signed out was kept in
 * memory beside it, and any left open before. Runs before the backend is told of `id`, which ends the token.
 */
export async function signedOutHere(user: string, id: string | null, token: string): Promise<void> {
  const notes = read();
  const { disk } = notes;
  const stored = disk !== null && disk.id !== id && disk.user === user;
  if (disk?.id === id || stored) notes.disk = null;
  if (!write(notes)) return;
  if (stored) await auth.dropStoredSession();
  for (const open of notes.open[user] ?? []) if (open !== id) await end(user, open, token);
}

/**
 * At a start that found no session: whether one was stored and has been ended since (by another device or
 * its expiry), rather than found unreadable. Either way the note of it on disk is cleared; an unreadable one
 * stays open, to be ended at its user's next sign-in here.
 */
export function storedSignInEnded(): boolean {
  const notes = read();
  const { disk } = notes;
  if (!disk) return false;
  notes.disk = null;
  const ended = !auth.storedSessionUnreadable();
  if (ended) notes.open[disk.user] = (notes.open[disk.user] ?? []).filter((open) => open !== disk.id);
  write(notes);
  return ended;
}

// A sign-in that could not be ended stays noted, for the next time; one the backend no longer knows is gone.
async function end(user: string, id: string, token?: string): Promise<void> {
  const error = await endSignIn(id, token);
  if (error && !error.includes('not_found')) {
    console.warn('Earlier sign-in of this computer not ended:', error);
    return;
  }
  forgetThisSignIn(user, id);
}

/**
 * Notes the sign-in of `session` as this window's, and ends every other one of the same user this window
 * left open. A sign-in kept in memory only leaves the session stored on disk as it is, the same user's too:
 * it is used again at the next start that has the key, and ended with this one at a sign-out.
 */
export async function noteThisSignIn(session: Session): Promise<void> {
  const id = auth.signInIdOf(session.access_token);
  const user = session.user?.id;
  if (!id || !user) return;
  const notes = read();
  const onDisk = auth.sessionKeptOnDisk();
  const stored = !onDisk && notes.disk?.user === user ? notes.disk.id : null;
  const others = (notes.open[user] ?? []).filter((open) => open !== id);
  notes.open[user] = [...others, id];
  if (onDisk) notes.disk = { user, id };
  if (!write(notes)) return;
  for (const open of others) if (open !== stored) await end(user, open);
}
