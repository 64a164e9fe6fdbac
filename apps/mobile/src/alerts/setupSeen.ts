// Whether this web view has shown the setup wizard to a user; written by the wizard, read by the home screen.

const key = (userId: string) => `quorvex.setup_seen.${userId}`;

/** True when stored as "1", and also when storage cannot be read (the wizard is then never forced). */
export function setupSeen(userId: string): boolean {
  try {
    return globalThis.localStorage.getItem(key(userId)) === '1';
  } catch {
    return true;
  }
}

export function markSetupSeen(userId: string): void {
  try {
    globalThis.localStorage.setItem(key(userId), '1');
  } catch {
    // The wizard may then open once more; nothing else depends on it.
  }
}
