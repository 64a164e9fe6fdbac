// The setup-seen marker: written by the setup wizard, read by the home screen so that it opens the
// wizard by itself only once per user.
const key = (userId: string) => `quorvex.setup_seen.${userId}`;

/** True when the marker is set, and also when local storage cannot be read. */
export function setupSeen(userId: string): boolean {
  try {
    return localStorage.getItem(key(userId)) === '1';
  } catch {
    return true;
  }
}

export function markSetupSeen(userId: string): void {
  try {
    localStorage.setItem(key(userId), '1');
  } catch {
    // Not remembered: the wizard may open by itself once more.
  }
}
