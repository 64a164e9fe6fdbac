// The alerts model: every read and change of alerts goes through here. It keeps two page-wide caches
// (alerts and computers by id) from which a screen can paint a record before reading it again, and what
// this page has written (session notes, archives and restores), which stays shown over the answers of
// loads begun before the backend confirmed it.
import { auth, events, type AlertEvent, type BackendError, type Machine, type Rows } from '@/backend';
import { apiUrl } from '@/config';
import { confirm } from '@/host';
import { liveId, relayLive } from '@/live';
import { loadDates, pendingWrites } from '@/saves';
import { onUserEnd } from '@/session/userScope';
import { matchesFilter, type AlertScope } from './filters';
import { leftListAt } from './wording';

export type { AlertEvent } from '@/backend';
export const ALERT_COLUMNS = events.ALERT_COLUMNS;

const OPEN_LIMIT = 50;
const ARCHIVE_LIMIT = 100;
const NOTICE_LIMIT = 200;
const ATTENTION_TYPES = ['needs_input', 'failed'] as const;

export type LoadResult = { data: AlertEvent[]; error?: undefined } | { data?: undefined; error: BackendError };

const alertLoads = loadDates();
// Each alert as the newest load that read it answered it: loads answer out of order, and an older answer
// must not replace a newer one. Loads begun before the last sign-in ended put nothing in.
const alerts = new Map<string, { event: AlertEvent; load: number }>();
const machines = new Map<string, Machine>();
let endedAt = 0;
onUserEnd(() => {
  endedAt = alertLoads.begun();
  alerts.clear();
  machines.clear();
});

function remember(list: readonly AlertEvent[], load: number): void {
  for (const event of list) {
    const kept = alerts.get(event.id);
    if (!kept || kept.load <= load) alerts.set(event.id, { event, load });
  }
}

/** Puts alerts read outside a load into the cache, as new as every load begun so far. */
export function rememberAlerts<T extends AlertEvent>(list: T[]): T[] {
  remember(list, alertLoads.begun());
  return list;
}

export function rememberMachines<T extends Machine>(list: T[]): T[] {
  for (const m of list) machines.set(m.id, m);
  return list;
}

export const cachedAlert = (id: string): AlertEvent | null => {
  const e = alerts.get(id)?.event;
  return e ? withWrites([e])[0] : null;
};
export const cachedMachine = (id: string): Machine | null => machines.get(id) ?? null;

// What this page wrote, by key: a note by the session it is on (a session is its tool and its id), an
// archive or a restore by the alerts it covers.
type ArchiveMark = { covers: (e: AlertEvent) => boolean; at: string | null };
const notes = pendingWrites<string | null>(alertLoads);
const archives = pendingWrites<ArchiveMark>(alertLoads);
let clears = 0;

/** A change of what this page has written: a patch of the stored values once the backend confirmed it. */
export type AlertPatch = (e: AlertEvent) => AlertEvent;
const writeListeners = new Set<(patch: AlertPatch | null) => void>();

/**
 * Hears this page's writes of alerts: null when one begins or fails (what `withWrites` shows changed), and
 * a patch once the backend has stored one, for the lists a screen holds. Answers the unsubscription.
 */
export function subscribeAlertWrites(listener: (patch: AlertPatch | null) => void): () => void {
  writeListeners.add(listener);
  return () => {
    writeListeners.delete(listener);
  };
}

function told(patch: AlertPatch | null): void {
  if (patch) for (const kept of alerts.values()) kept.event = patch(kept.event);
  for (const listener of [...writeListeners]) listener(patch);
}

onUserEnd(() => {
  notes.reset();
  archives.reset();
  told(null);
});

const noteKey = (e: Pick<AlertEvent, 'id' | 'tool' | 'session_id'>) =>
  e.session_id ? `session:${e.tool}\n${e.session_id}` : `alert:${e.id}`;

function written(
  e: AlertEvent,
  noted: ReadonlyMap<string, string | null>,
  marks: ReadonlyMap<string, ArchiveMark>,
): AlertEvent {
  let out = e;
  const key = noteKey(e);
  if (noted.has(key) && noted.get(key) !== e.session_note) out = { ...out, session_note: noted.get(key) ?? null };
  // The newest write that covers it decides.
  let mark: ArchiveMark | null = null;
  for (const m of marks.values()) if (m.covers(e)) mark = m;
  if (mark && (mark.at === null) !== (e.archived_at === null)) out = { ...out, archived_at: mark.at };
  return out;
}

/** `list` with what this page is writing over it: notes and archive states not yet stored. */
export function withWrites(list: AlertEvent[]): AlertEvent[] {
  return overAlerts(list, notes.pending(), archives.pending());
}

function overAlerts(
  list: AlertEvent[],
  noted: ReadonlyMap<string, string | null>,
  marks: ReadonlyMap<string, ArchiveMark>,
): AlertEvent[] {
  if (noted.size === 0 && marks.size === 0) return list;
  return list.map((e) => written(e, noted, marks));
}

/**
 * Runs `read` as a load of alerts; `rows` picks the alerts from its answer, null when it failed. The alerts
 * get what this page has stored since the load began (a load that began earlier would otherwise bring an
 * older note or archive state back) and go into the cache. Answers the answer, the alerts and the load's
 * number, which orders it among every load of alerts.
 */
export function readAlerts<T>(read: () => Promise<T>, rows: (answer: T) => AlertEvent[] | null) {
  return alertLoads.dated(read, (answer, load) => {
    const found = rows(answer);
    const list = found && overAlerts(found, notes.over(load, 'settled'), archives.over(load, 'settled'));
    if (list && load > endedAt) remember(list, load);
    return { answer, list, load };
  });
}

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
  const queries = () => {
    const sent = [
      events.selectOpenEvents({ limit: OPEN_LIMIT }),
      events.selectOpenEvents({ limit: OPEN_LIMIT, types: ATTENTION_TYPES }),
    ];
    if (machineId !== null || project !== null)
      sent.push(events.selectOpenEvents({ limit: OPEN_LIMIT, machineId, project }));
    return sent;
  };
  const { answer, list } = await readAlerts(
    () => Promise.all(queries()),
    (answers) => (firstError(answers) ? null : mergeById(answers.map((a) => a.data ?? [])).sort(byCreatedDesc)),
  );
  const error = firstError(answer);
  return error ? { error } : { data: list ?? [] };
}

/** Alerts that left the open list (archived, or handled at the computer), most recently left first. */
export async function loadArchive(): Promise<LoadResult> {
  const left = (e: AlertEvent) => new Date(leftListAt(e)).getTime();
  const { answer, list } = await readAlerts(
    () => Promise.all([events.selectArchivedEvents(ARCHIVE_LIMIT), events.selectResolvedEvents(ARCHIVE_LIMIT)]),
    (answers) =>
      firstError(answers)
        ? null
        : answers
            .flatMap((a) => a.data ?? [])
            .sort((a, b) => left(b) - left(a))
            .slice(0, ARCHIVE_LIMIT),
  );
  const error = firstError(answer);
  return error ? { error } : { data: list ?? [] };
}

/** One alert by id (null: there is no such alert), or the read's error. */
export async function loadAlert(
  id: string,
): Promise<{ data: AlertEvent | null; error?: undefined } | { data?: undefined; error: BackendError }> {
  const { answer, list } = await readAlerts(
    () => events.selectEvent(id),
    (one) => (one.data ? [one.data] : null),
  );
  return answer.error ? { error: answer.error } : { data: list?.[0] ?? null };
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

/**
 * Writes an archive state under `key`: shown at once over every list, and over the answers of loads
 * begun before the backend stored it. Answers null or the error's message.
 */
async function writeArchive(key: string, mark: ArchiveMark, send: () => Promise<string | null>) {
  const pending = archives.write(key, mark, undefined, async () => {
    const error = await send();
    return error === null ? { stored: mark } : { error };
  });
  told(null);
  const outcome = await pending;
  if (outcome.error !== undefined) told(null);
  else told((e) => (mark.covers(e) ? { ...e, archived_at: mark.at } : e));
  return outcome.error ?? null;
}

/** Archives (on) or restores the alerts; answers null or the error's message. */
export async function setArchived(ids: readonly string[], on: boolean): Promise<string | null> {
  if (ids.length === 0) return null;
  const covered = new Set(ids);
  const at = on ? new Date().toISOString() : null;
  const error = await writeArchive(
    `alerts:${[...covered].sort().join(',')}`,
    { covers: (e) => covered.has(e.id), at },
    () => events.updateArchivedAt(ids, at),
  );
  if (error !== null) return error;
  if (on) void notifyAlertsCleared(ids);
  else relayLive(['alerts', 'checklist']);
  return null;
}

/** Archives every open alert within the scope created at or before `createdAt`; answers null or the message. */
export async function archiveAllUpTo(createdAt: string, scope: AlertScope = {}): Promise<string | null> {
  const at = new Date().toISOString();
  const upTo = Date.parse(createdAt);
  let changed: { id: string; created_at: string }[] = [];
  const error = await writeArchive(
    `clear:${++clears}`,
    {
      covers: (e) => e.resolved_at === null && matchesFilter(e, scope) && Date.parse(e.created_at) <= upTo,
      at,
    },
    async () => {
      const answer = await events.archiveOpenUpTo(createdAt, at, {
        machineId: scope.machineId ?? null,
        project: scope.project ?? null,
      });
      if (answer.error !== null) return answer.error;
      changed = answer.data;
      return null;
    },
  );
  if (error !== null) return error;
  void notifyAlertsCleared([...changed].sort(byCreatedDesc).map((r) => r.id));
  return null;
}

/**
 * Stores the note of the alert's session as given, after the note of that session being written; it shows
 * on every alert of the session at once. Answers the stored note or the error.
 */
export async function setSessionNote(
  eventId: string,
  note: string,
): Promise<{ note: string | null; error?: undefined } | { note?: undefined; error: string }> {
  const alert = alerts.get(eventId)?.event;
  const key = noteKey(alert ?? { id: eventId, tool: '', session_id: null });
  // What the backend will store: the note trimmed, or none for blanks.
  const pending = notes.write(key, note.trim() || null, alert?.session_note ?? undefined, async () => {
    const answer = await events.callSetSessionNote(eventId, note);
    return answer.error !== null ? { error: answer.error } : { stored: answer.note };
  });
  told(null);
  const outcome = await pending;
  if (outcome.error !== undefined) {
    told(null);
    return { error: outcome.error };
  }
  told((e) => (noteKey(e) === key ? { ...e, session_note: outcome.stored } : e));
  return { note: outcome.stored };
}

/** Asks before archiving or restoring one alert; `act` runs only on confirmation. */
export function showAlertMenu(title: string, archived: boolean, act: () => void): void {
  const verb = archived ? 'Restore' : 'Archive';
  confirm(archived ? 'Restore this alert?' : 'Archive this alert?', title, verb, act);
}
