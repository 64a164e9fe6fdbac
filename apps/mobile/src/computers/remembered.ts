// What the new-session screen remembers in local storage: the computer of the last prompt sent, and
// each computer's recently used folders (at most 5, most recent first). A failing storage is no error.
const MACHINE_KEY = 'quorvex.remote_machine';
const foldersKey = (machineId: string) => `quorvex.remote_folders.${machineId}`;
export const RECENT_MAX = 5;

export function lastMachine(): string | null {
  try {
    return localStorage.getItem(MACHINE_KEY);
  } catch {
    return null;
  }
}

export function recentFolders(machineId: string): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(foldersKey(machineId)) ?? '[]');
    return Array.isArray(value) ? value.filter((f): f is string => typeof f === 'string') : [];
  } catch {
    return [];
  }
}

export function rememberFolder(machineId: string, folder: string): void {
  const list = [folder, ...recentFolders(machineId).filter((f) => f !== folder)].slice(0, RECENT_MAX);
  try {
    localStorage.setItem(foldersKey(machineId), JSON.stringify(list));
  } catch {
    // Not remembered.
  }
  try {
    localStorage.setItem(MACHINE_KEY, machineId);
  } catch {
    // Not remembered.
  }
}
