// Push notifications are not used on the computer; the session context still carries their state.

export interface PushState {
  status: 'idle';
}

export const IDLE_PUSH: PushState = { status: 'idle' };

export const pushSupported = false;

/** This device's alert channel: the computer has none. */
export function thisChannelId(): string | null {
  return null;
}

export async function unregisterThisDevice(): Promise<void> {}
