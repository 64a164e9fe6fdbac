// The texts every screen shows for alerts and computers.
import type { AlertEvent, Machine } from '@/backend';
import { relativeTime } from '@/time';

export { relativeTime };

export const ARCHIVE_DAYS = 7;
export const NOTE_MAX = 200;

export const STATUS: Readonly<Record<string, string>> = {
  finished: 'Finished',
  needs_input: 'Needs you',
  failed: 'Failed',
};

export const TOOL_NAMES: Readonly<Record<string, string>> = {
  claude: 'Claude Code',
  codex: 'Codex',
  gemini: 'Gemini CLI',
  opencode: 'opencode',
  cursor: 'Cursor',
  cmd: 'Command',
};

export const PLATFORM_NAMES: Readonly<Record<string, string>> = {
  darwin: 'macOS',
  windows: 'Windows',
  linux: 'Linux',
};

const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

/** The label of an alert type, or the type itself. */
export function statusLabel(type: string): string {
  return own(STATUS, type) ?? type;
}

export function toolName(key: string): string {
  return own(TOOL_NAMES, key) ?? key;
}

const filled = (text: string | null | undefined): string | null => {
  const t = text?.trim();
  return t ? t : null;
};

export function alertTitle(e: Pick<AlertEvent, 'session_label' | 'project' | 'tool'>): string {
  return filled(e.session_label) ?? filled(e.project) ?? toolName(e.tool);
}

export function appName(e: Pick<AlertEvent, 'tool' | 'app' | 'tab'>, withTab = false): string {
  const tool = toolName(e.tool);
  if (!e.app) return tool;
  return withTab && e.tab ? `${tool} in ${e.app} (${e.tab})` : `${tool} in ${e.app}`;
}

/** "#" and the first four ASCII letters or digits of a session id; null when there are none. */
export function shortSession(sessionId: string | null | undefined): string | null {
  if (sessionId == null) return null;
  const kept = sessionId.replace(/[^A-Za-z0-9]/g, '');
  return kept ? `#${kept.slice(0, 4)}` : null;
}

/** "2h 5m", "2h", "5m 3s", "5m", "42s"; null for no or a negative duration. */
export function formatDuration(seconds: number | null | undefined): string | null {
  if (seconds == null || !Number.isFinite(seconds) || seconds < 0) return null;
  const whole = Math.floor(seconds);
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  if (h > 0) return m > 0 ? `${h}h ${m}m` : `${h}h`;
  if (m > 0) return s > 0 ? `${m}m ${s}s` : `${m}m`;
  return `${s}s`;
}

/** The day an archived alert will be deleted: short weekday, month and day, in the user's locale. */
export function deletionDate(archivedAt: string): string {
  const at = new Date(new Date(archivedAt).getTime() + ARCHIVE_DAYS * 86_400_000);
  return at.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
}

/** When the alert left the open list. */
export function leftListAt(e: Pick<AlertEvent, 'archived_at' | 'resolved_at' | 'created_at'>): string {
  return e.archived_at ?? e.resolved_at ?? e.created_at;
}

export function platformName(platform: string): string {
  return own(PLATFORM_NAMES, platform) ?? platform;
}

/** "macOS · Last seen 5m ago", "Windows · Revoked", "Not seen yet". */
export function machineDetail(
  m: Pick<Machine, 'platform' | 'revoked_at' | 'last_seen_at'>,
  now: Date = new Date(),
): string {
  const parts: string[] = [];
  if (m.platform) parts.push(platformName(m.platform));
  if (m.revoked_at) parts.push('Revoked');
  else if (m.last_seen_at) parts.push(`Last seen ${relativeTime(m.last_seen_at, now)}`);
  else parts.push('Not seen yet');
  return parts.join(' · ');
}

/** "api on Work PC", "api", "Work PC", or null. */
export function filterName(
  machine: Pick<Machine, 'name'> | null | undefined,
  project: string | null | undefined,
): string | null {
  if (project != null && machine) return `${project} on ${machine.name}`;
  if (project != null) return project;
  return machine ? machine.name : null;
}

/** The time of day of a timestamp (hour and two-digit minute) in the user's locale. */
export function clockTime(time: string): string {
  return new Date(time).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

/** "Mon, Mar 3, 14:05" in the user's locale. */
export function whenText(time: string): string {
  return new Date(time).toLocaleString(undefined, {
    weekday: 'short',
    month: 'short',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}
