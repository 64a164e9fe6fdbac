// What the checklist takes from the alerts model: its caches, archiving, session links and wording.
// The alerts feature owns all of these; this file holds the few the checklist needs until it is here,
// and then becomes a re-export of `@/alerts`.
import { events, machines, type AlertEvent, type Machine } from '@/backend';
import { confirm, openExternal, openInApp } from '@/host';

export { relativeTime } from '@/session';

export const ARCHIVE_DAYS = 7;

const TOOL_NAMES: Readonly<Record<string, string>> = {
  claude: 'Claude Code',
  codex: 'Codex',
  gemini: 'Gemini CLI',
  opencode: 'opencode',
  cursor: 'Cursor',
  cmd: 'Command',
};

export const STATUS: Readonly<Record<string, string>> = {
  finished: 'Finished',
  needs_input: 'Needs you',
  failed: 'Failed',
};

export const toolName = (key: string): string => TOOL_NAMES[key] ?? key;

const trimmed = (text: string | null | undefined) => (text ?? '').trim();

export function alertTitle(e: Pick<AlertEvent, 'session_label' | 'project' | 'tool'>): string {
  return trimmed(e.session_label) || trimmed(e.project) || toolName(e.tool);
}

/** "2h 5m", "5m 3s", "42s"; null for no or a negative duration. */
export function formatDuration(seconds: number | null | undefined): string | null {
  if (seconds == null || seconds < 0) return null;
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = Math.floor(seconds % 60);
  if (h > 0) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  if (m > 0) return s > 0 ? `${m}m ${s}s` : `${m}m`;
  return `${s}s`;
}

const alertsCache = new Map<string, AlertEvent>();
const machinesCache = new Map<string, Machine>();

export function rememberAlerts<T extends AlertEvent>(list: T[]): T[] {
  for (const a of list) alertsCache.set(a.id, a);
  return list;
}

export function rememberMachines<T extends Machine>(list: T[]): T[] {
  for (const m of list) machinesCache.set(m.id, m);
  return list;
}

export const loadMachines = () => machines.selectMachines(machines.MACHINE_COLUMNS);

/** Archives (`on`) or restores the alerts; answers the error's message or null. */
export async function setArchived(ids: readonly string[], on: boolean): Promise<string | null> {
  if (ids.length === 0) return null;
  return events.updateArchivedAt(ids, on ? new Date().toISOString() : null);
}

const BLOCKED_SCHEMES: ReadonlySet<string> = new Set([
  'javascript',
  'vbscript',
  'data',
  'file',
  'blob',
  'about',
  'intent',
  'content',
  'itms-services',
  'tel',
  'telprompt',
  'sms',
  'facetime',
  'facetime-audio',
]);

export function openable(link: string): boolean {
  const m = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(link.trim());
  return m !== null && !BLOCKED_SCHEMES.has(m[1].toLowerCase());
}

/** Opens a session link in a local app that takes it, else through the system; ignores unopenable links. */
export async function openSessionLink(link: string): Promise<void> {
  if (!openable(link)) return;
  if ((link.startsWith('http://') || link.startsWith('https://')) && (await openInApp(link))) return;
  await openExternal(link);
}

export function showAlertMenu(title: string, archived: boolean, act: () => void): void {
  const verb = archived ? 'Restore' : 'Archive';
  confirm(archived ? 'Restore this alert?' : 'Archive this alert?', title, verb, act);
}
