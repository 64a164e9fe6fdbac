// The alerts model: every read and change of alerts goes through here. It keeps two page-wide caches
// (alerts and computers by id) from which a screen can paint a record before reading it again.
import { auth, events, type AlertEvent, type BackendError, type Machine, type Rows } from '@/backend';
import { apiUrl } from '@/config';
import { confirm } from '@/host';
import { liveId, relayLive } from '@/live';
import { onUserEnd } from '@/session/userScope';
import type { AlertScope } from './filters';
import { leftListAt } from './wording';

export type { AlertEvent } from '@/backend';
export const ALERT_COLUMNS = events.ALERT_COLUMNS;

const OPEN_LIMIT = 50;
const ARCHIVE_LIMIT = 100;
const NOTICE_LIMIT = 200;
const ATTENTION_TYPES = ['needs_input', 'failed'] as const;

export type LoadResult = { data: AlertEvent[]; error?: undefined } | { data?: undefined; error: BackendError };

const alerts = new Map<string, AlertEvent>();
const machines = new Map<string, Machine>();
onUserEnd(() => {
  alerts.clear();
  machines.clear();
});

export function rememberAlerts<T extends AlertEvent>(list: T[]): T[] {
  for (const e of list) alerts.set(e.id, e);
  return list;
}

export function rememberMachines<T extends Machine>(list: T[]): T[] {
  for (const m of list) machines.set(m.id, m);
  return list;
}

export const cachedAlert = (id: string): AlertEvent | null => alerts.get(id) ?? null;
export const cachedMachine = (id: string): Machine | null => machines.get(id) ?? null;

/** The first error of the answers in their order, else all rows. */
function firstError(answers: Rows<AlertEvent>[]): BackendError | null {
  for (const a of answers) if (a.error) return a.error;
  return null;
}

/** Rows of the lists in order, each id once at its first place. */
function mergeById(lists: AlertEvent[][]): AlertEvent[] {
  const seen = new Set<string>();
  const out: AlertEvent[] = [];
  for (const list of lists) {
    for (const e of list) {
      if (seen.has(e.id)) continue;
      seen.add(e.id);
      out.push(e);
    }
  }
  return out;
}

// Times as the backend writes them sort correctly as text; a stable sort keeps ties in merge order.
const byCreatedDesc = (a: { created_at: string }, b: { created_at: string }) =>
  a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0;

/**
 * The newest open alerts, the newest that need the user and, with a scope, the newest within it:
 * at most 150, newest first. Alerts outside the scope stay in the answer.
 */
export async function loadAlerts(scope: AlertScope = {}): Promise<LoadResult> {
  const machineId = scope.machineId ?? null;
  const project = scope.project ?? null;
  const queries = [
    events.selectOpenEvents({ limit: OPEN_LIMIT }),
    events.selectOpenEvents({ limit: OPEN_LIMIT, types: ATTENTION_TYPES }),
  ];
  if (machineId !== null || project !== null)
    queries.push(events.selectOpenEvents({ limit: OPEN_LIMIT, machineId, project }));
  const answers = await Promise.all(queries);
  const error = firstError(answers);
  if (error) return { error };
  const merged = mergeById(answers.map((a) => a.data ?? []));
  return { data: rememberAlerts(merged.sort(byCreatedDesc)) };
}

/** Alerts that left the open list (archived, or handled at the computer), most recently left first. */
export async function loadArchive(): Promise<LoadResult> {
  const answers = await Promise.all([
    events.selectArchivedEvents(ARCHIVE_LIMIT),
    events.selectResolvedEvents(ARCHIVE_LIMIT),
  ]);
  const error = firstError(answers);
  if (error) return { error };
  const joined = answers.flatMap((a) => a.data ?? []);
  const left = (e: AlertEvent) => new Date(leftListAt(e)).getTime();
  joined.sort((a, b) => left(b) - left(a));
  return { data: rememberAlerts(joined.slice(0, ARCHIVE_LIMIT)) };
}

/** Tells the relay which alerts were archived here; every failure is ignored. */
export async function notifyAlertsCleared(ids: readonly string[]): Promise<void> {
  try {
    const token = await auth.accessToken();
    if (!token) return;
    await fetch(`${apiUrl}/v1/alerts/cleared`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      // The desktop has no alert channel of its own.
      body: JSON.stringify({ event_ids: ids.slice(0, NOTICE_LIMIT), except_channel: null, live_id: liveId() }),
    });
  } catch {
    // The relay learns of it at the other devices' next load.
  }
}

/** Archives (on) or restores the alerts; answers null or the error's message. */
export async function setArchived(ids: readonly string[], on: boolean): Promise<string | null> {
  if (ids.length === 0) return null;
  const error = await events.updateArchivedAt(ids, on ? new Date().toISOString() : null);
  if (error !== null) return error;
  if (on) void notifyAlertsCleared(ids);
  else relayLive(['alerts', 'checklist']);
  return null;
}

/** Archives every open alert within the scope created at or before `createdAt`; answers null or the message. */
export async function archiveAllUpTo(createdAt: string, scope: AlertScope = {}): Promise<string | null> {
  const answer = await events.archiveOpenUpTo(createdAt, new Date().toISOString(), {
    machineId: scope.machineId ?? null,
    project: scope.project ?? null,
  });
  if (answer.error !== null) return answer.error;
  void notifyAlertsCleared([...answer.data].sort(byCreatedDesc).map((r) => r.id));
  return null;
}

/** Stores the note of the alert's session exactly as given; answers the stored note or the error. */
export async function setSessionNote(
  eventId: string,
  note: string,
): Promise<{ note: string | null; error?: undefined } | { note?: undefined; error: string }> {
  const answer = await events.callSetSessionNote(eventId, note);
  return answer.error !== null ? { error: answer.error } : { note: answer.note };
}

/** Asks before archiving or restoring one alert; `act` runs only on confirmation. */
export function showAlertMenu(title: string, archived: boolean, act: () => void): void {
  const verb = archived ? 'Restore' : 'Archive';
  confirm(archived ? 'Restore this alert?' : 'Archive this alert?', title, verb, act);
}
