// What the user was typing on a checklist item when their sign-in ended without their asking: kept in
// memory for that same user only, offered again when they sign back in in this window, and dropped when
// they sign out themselves or another user signs in. It is never stored.
import { useRouter } from 'expo-router';
import { useEffect } from 'react';

export interface Draft {
  user: string;
  /** The item it was typed on. */
  item: string;
  note?: string;
  title?: string;
}

let kept: Draft | null = null;
let offered = false;

/** Keeps what was being typed, replacing any earlier draft; the item screen calls it as a sign-in ends. */
export function keepDraft(draft: Draft): void {
  kept = draft;
  offered = false;
}

export const hasDraft = (user: string | null): boolean => kept !== null && kept.user === user;

/** Takes the draft typed on `item` by `user`, if one is kept. */
export function takeDraft(user: string | null, item: string): Draft | null {
  if (!kept || kept.user !== user || kept.item !== item) return null;
  const draft = kept;
  kept = null;
  return draft;
}

export function dropDrafts(): void {
  kept = null;
}

/** Once per draft, when its user is signed in again: opens the item it was typed on. */
export function useDraftReturn(user: string | null): void {
  const router = useRouter();
  useEffect(() => {
    if (!kept || kept.user !== user || offered) return;
    offered = true;
    router.push(`/item/${kept.item}`);
  }, [user, router]);
}
