// The page's one module between the checklist screens and the backend: caches, the writes, and what the user
// wrote (a check, a title, a note, a tag, an order) kept over the answers of loads begun before the backend
// stored it.
import { readAlerts, subscribeAlertWrites } from '@/alerts';
import { checklist as api, type AlertEvent, type ChecklistItem, type ChecklistTag } from '@/backend';
import { loadDates, newestAnswer, pendingWrites } from '@/saves';
import { onUserEnd, sameUser, userScope } from '@/session/userScope';

import { byProject, movedItemOrder } from './order';

export const CHECKED_DAYS = 4;
export const ITEM_TITLE_MAX = 120;
export const ITEM_NOTE_MAX = 1000;

/** A check the user set: the state, and the local time it was set, shown until the backend's own. */
export interface PendingCheck {
  checked: boolean;
  at: string;
}

type FieldKey = 'title' | 'note' | ChecklistTag;

type Loaded<T> = { data: T; error: null } | { data: null; error: string };

// What work begun for a user who has since signed out answers; worded as a sign-out by `errorText`.
const ENDED = 'session_ended';
const ended = <T>(): Loaded<T> => ({ data: null, error: ENDED });

// A write of a check or a field that fails while a later one of it waits answers what the later one
// answers: that value is the newest the user set, and decides what is stored.
const checklistLoads = loadDates();
const checks = pendingWrites<PendingCheck>(checklistLoads, { carried: true });
const fieldWrites = pendingWrites<string | null>(checklistLoads, { carried: true });
let cache: ChecklistItem[] | null = null;
// The load whose answer is in the cache.
let cachedLoad = 0;
// By item: the alerts of the newest load of them that answered, and its number.
const itemAlerts = new Map<string, { list: AlertEvent[]; load: number }>();
// An archive or a note this page stored is in them at once.
subscribeAlertWrites((patch) => {
  if (patch) for (const kept of itemAlerts.values()) kept.list = kept.list.map(patch);
});

type Fields = Partial<Pick<ChecklistItem, 'title' | 'note' | 'tags'>>;

const fieldKey = (id: string, field: FieldKey) =>
  field === 'title' || field === 'note' ? `${field}:${id}` : `tag:${id}:${field}`;

function keyField(key: string): { id: string; field: FieldKey } {
  if (key.startsWith('tag:')) {
    const at = key.lastIndexOf(':');
    return { id: key.slice('tag:'.length, at), field: key.slice(at + 1) as ChecklistTag };
  }
  const at = key.indexOf(':');
  return { id: key.slice(at + 1), field: key.slice(0, at) as FieldKey };
}

// A tag that is missing and one that is off read the same.
const fieldOf = (item: Fields, key: FieldKey): string | null =>
  key === 'title' ? (item.title ?? null) : key === 'note' ? (item.note ?? null) : (item.tags?.[key] ?? 'off');

function withField(item: ChecklistItem, key: FieldKey, value: string | null): ChecklistItem {
  if (key === 'title') return { ...item, title: value ?? '' };
  if (key === 'note') return { ...item, note: value };
  return { ...item, tags: { ...item.tags, [key]: value as NonNullable<ChecklistItem['tags']>[ChecklistTag] } };
}

/** `list`, the answer of load `load`, with what the user wrote that it does not reflect. */
function applyOverlay(list: ChecklistItem[], load: number): ChecklistItem[] {
  const checked = checks.over(load);
  const written = fieldWrites.over(load);
  if (checked.size === 0 && written.size === 0) return list;
  const fields = new Map<string, [FieldKey, string | null][]>();
  for (const [key, value] of written) {
    const { id, field } = keyField(key);
    fields.set(id, [...(fields.get(id) ?? []), [field, value]]);
  }
  return list.map((item) => {
    let out = item;
    const check = checked.get(item.id);
    if (check && check.checked !== Boolean(item.checked_at))
      out = { ...out, checked_at: check.checked ? check.at : null, done_suggested_at: null };
    for (const [field, value] of fields.get(item.id) ?? []) {
      if (fieldOf(out, field) !== value) out = withField(out, field, value);
    }
    return out;
  });
}

// Outside a load, with the number of the load whose answer the cache holds: a load begun after that one may
// still be under way, and a write it reflects is needed until it answers.
const reapply = () => {
  if (cache) cache = applyOverlay(cache, cachedLoad);
};

export function loadChecklist(): Promise<Loaded<ChecklistItem[]>> {
  const begun = userScope();
  return checklistLoads.dated(api.myChecklist, (answer, load) => {
    if (!sameUser(begun)) return ended();
    if (answer.error !== null) return answer;
    // Loads can answer out of order; an older answer would bring back what a newer one replaced.
    if (load < cachedLoad && cache) return { data: cache, error: null };
    cachedLoad = load;
    cache = applyOverlay(withoutDeleted(answer.data, load), load);
    return { data: cache, error: null };
  });
}

export const cachedChecklist = (): ChecklistItem[] | null => cache;
export const cachedItem = (id: string): ChecklistItem | null => cache?.find((i) => i.id === id) ?? null;

/** The item's alerts; an answer older than the one kept answers the one kept. */
export async function loadItemAlerts(id: string): Promise<Loaded<AlertEvent[]>> {
  const begun = userScope();
  const { answer, list, load } = await readAlerts(
    () => api.itemAlerts(id),
    (a) => (a.error === null ? a.data : null),
  );
  if (!sameUser(begun)) return ended();
  if (answer.error !== null || list === null) return answer;
  const kept = itemAlerts.get(id);
  if (kept && kept.load > load) return { data: kept.list, error: null };
  itemAlerts.set(id, { list, load });
  return { data: list, error: null };
}

export const cachedItemAlerts = (id: string): AlertEvent[] | null => itemAlerts.get(id)?.list ?? null;

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export const ITEM_ORDER_NOT_LOADED = "the priorities haven't loaded yet";
export const PROJECT_ORDER_NOT_LOADED = "the order of the projects hasn't loaded yet";
export const ITEM_ORDER_CHANGED = 'the priorities were changed elsewhere in the meantime';
export const PROJECT_ORDER_CHANGED = 'the order of the projects was changed elsewhere in the meantime';

/**
 * One stored order (the item order or the project order): its loads, its saves one at a time, and the order
 * as the page has it. A whole order is saved only from a loaded copy of it: one screen's list does not hold
 * the entries of the others (the ranks of other projects, projects without items now).
 */
function orderStore(
  read: () => Promise<Loaded<string[]>>,
  store: (ids: readonly string[]) => Promise<{ error: string | null }>,
  notLoaded: string,
  changedElsewhere: string,
) {
  const KEY = 'order';
  const dates = loadDates();
  // Each order the page asks for holds the moves before it: a save that fails while a later one waits
  // answers what that one answers.
  const writes = pendingWrites<string[]>(dates, { carried: true });
  let answers = newestAnswer();
  // The order last known stored.
  let held: string[] = [];
  let loaded = false;

  /** The newest order asked for while saves are under way; the one last known stored otherwise. */
  const cached = () => writes.pending().get(KEY) ?? held;

  /**
   * Loads the order. An answer older than the one taken answers the order as the page has it; one read
   * before a save of the order was stored answers the order saved.
   */
  function load(): Promise<Loaded<string[]>> {
    const begun = userScope();
    return dates.dated(read, (answer, n): Loaded<string[]> => {
      if (!sameUser(begun)) return ended();
      if (answer.error !== null) return answer;
      if (!answers.take(n)) return { data: cached(), error: null };
      loaded = true;
      held = writes.over(n, 'settled').get(KEY) ?? answer.data;
      return { data: writes.over(n).get(KEY) ?? answer.data, error: null };
    });
  }

  async function send(ids: readonly string[], guarded: boolean): Promise<string | null> {
    if (!loaded) return notLoaded;
    const begun = userScope();
    const outcome = await writes.write(KEY, [...ids], held, async (value, stored) => {
      if (guarded) {
        // An undo or redo puts back an order the page knew; one stored since by another device is not
        // overwritten unseen. The screen says so and loads it.
        const now = await read();
        if (now.error !== null) return { error: now.error };
        if (!sameList(now.data, stored ?? held)) return { error: changedElsewhere, found: now.data };
      }
      const { error } = await store(value);
      return error === null ? { stored: value } : { error };
    });
    if (sameUser(begun)) {
      if (outcome.error === undefined) held = outcome.stored;
      else if (outcome.newest && outcome.restore !== undefined) held = outcome.restore;
    }
    return outcome.error ?? null;
  }

  return {
    load,
    /** The order as the page has it, once loaded; a load when it never was (it fails when that load fails). */
    async loaded(): Promise<Loaded<string[]>> {
      if (loaded) return { data: cached(), error: null };
      const answer = await load();
      // Another load may have answered meanwhile.
      return loaded ? { data: cached(), error: null } : answer;
    },
    isLoaded: () => loaded,
    cached,
    /** Saves the order after the save under way (see `pendingWrites`); refused until the order loaded. */
    save: (ids: readonly string[]) => send(ids, false),
    /** Saves as `save` does, unless the backend no longer holds the order last stored: then it fails. */
    restore: (ids: readonly string[]) => send(ids, true),
    reset() {
      writes.reset();
      answers = newestAnswer();
      held = [];
      loaded = false;
    },
  };
}

const orders = {
  project: orderStore(api.projectOrder, api.saveProjectOrder, PROJECT_ORDER_NOT_LOADED, PROJECT_ORDER_CHANGED),
  item: orderStore(api.itemOrder, api.saveItemOrder, ITEM_ORDER_NOT_LOADED, ITEM_ORDER_CHANGED),
};

export const loadProjectOrder = (): Promise<Loaded<string[]>> => orders.project.load();
export const cachedProjectOrder = (): string[] => orders.project.cached();
export const projectOrderLoaded = (): boolean => orders.project.isLoaded();
export const saveProjectOrder = (projects: readonly string[]): Promise<string | null> => orders.project.save(projects);
export const restoreProjectOrder = (projects: readonly string[]): Promise<string | null> =>
  orders.project.restore(projects);

/** Loads the item order; see `orderStore`. On success the answer is the cached item order. */
export const loadItemOrder = (): Promise<Loaded<string[]>> => orders.item.load();
/** The cached item order once it was loaded; else a load of it. */
export const loadedItemOrder = (): Promise<Loaded<string[]>> => orders.item.loaded();
export const cachedItemOrder = (): string[] => orders.item.cached();
export const itemOrderLoaded = (): boolean => orders.item.isLoaded();
/** Saves the item order after the save under way; it is the cached order from now on, unless the save fails. */
export const saveItemOrder = (ids: readonly string[]): Promise<string | null> => orders.item.save(ids);
export const restoreItemOrder = (ids: readonly string[]): Promise<string | null> => orders.item.restore(ids);

function patchCached(id: string, patch: Partial<ChecklistItem>): void {
  if (cache) cache = cache.map((i) => (i.id === id ? { ...i, ...patch } : i));
}

/**
 * Sets an item done or open, after the write of its state under way; the new state stays on screen through
 * loads begun before the backend stored it.
 */
export async function setChecked(id: string, checked: boolean): Promise<string | null> {
  const written = checks.write(id, { checked, at: new Date().toISOString() }, undefined, async (check) => {
    const { error } = await api.setChecked(id, check.checked);
    return error === null ? { stored: check } : { error };
  });
  reapply();
  // A failed check stays in the cache: the caller loads or puts back its own copy.
  return (await written).error ?? null;
}

/**
 * Writes one field of an item, after the write of that field under way. The newest value the user set is
 * shown at once and over the answers of loads begun before the backend confirmed it; from the confirmation
 * on, the value stored. When the write of the newest value fails, the value last stored comes back.
 */
async function writeField<T>(
  id: string,
  field: FieldKey,
  sent: string | null,
  write: () => Promise<Loaded<T>>,
  stored: (data: T) => Fields,
): Promise<Loaded<T>> {
  const begun = userScope();
  // When no write of the field is under way, the value shown is the one stored.
  const before = cachedItem(id);
  const written = fieldWrites.write(
    fieldKey(id, field),
    sent,
    before ? fieldOf(before, field) : undefined,
    async () => {
      const answer = await write();
      return answer.error !== null
        ? { error: answer.error }
        : { stored: fieldOf(stored(answer.data), field), data: answer.data };
    },
  );
  reapply();
  const outcome = await written;
  if (outcome.error !== undefined) {
    const shown = sameUser(begun) && outcome.newest ? cachedItem(id) : null;
    if (shown && outcome.restore !== undefined && fieldOf(shown, field) === sent)
      patchCached(id, withField(shown, field, outcome.restore));
    return { data: null, error: outcome.error };
  }
  if (sameUser(begun)) {
    // The newer values still being written go back over the one stored.
    patchCached(id, stored(outcome.data));
    reapply();
  }
  return { data: outcome.data, error: null };
}

export async function renameItem(id: string, title: string): Promise<{ title: string } | { error: string }> {
  const answer = await writeField(
    id,
    'title',
    title,
    () => api.rename(id, title),
    (t) => ({ title: t }),
  );
  return answer.error !== null ? { error: answer.error } : { title: answer.data };
}

export async function dismissSuggestion(id: string): Promise<string | null> {
  const begun = userScope();
  const { error } = await api.dismissSuggestion(id);
  if (error === null && sameUser(begun)) patchCached(id, { done_suggested_at: null });
  return error;
}

// What this page deleted (item ids, or every item for a clear): gone from the cache at once, and from the
// answers of loads begun before the backend confirmed it, which still hold it.
let deletions: { ids: ReadonlySet<string> | 'all'; after: number }[] = [];

function withoutDeleted(list: ChecklistItem[], load: number): ChecklistItem[] {
  deletions = deletions.filter((d) => checklistLoads.underWayUpTo(d.after));
  let out = list;
  for (const d of deletions) {
    if (load > d.after) continue;
    const { ids } = d;
    out = ids === 'all' ? [] : out.filter((i) => !ids.has(i.id));
  }
  return out;
}

/** Deletes, with `send`, what `ids` names; once the backend has, the page forgets it. */
async function deleting(ids: ReadonlySet<string> | 'all', send: () => Promise<{ error: string | null }>) {
  const begun = userScope();
  const { error } = await send();
  if (error !== null || !sameUser(begun)) return error;
  deletions.push({ ids, after: checklistLoads.begun() });
  if (cache) cache = ids === 'all' ? [] : cache.filter((i) => !ids.has(i.id));
  return null;
}

export const removeChecked = (id: string): Promise<string | null> =>
  deleting(new Set([id]), () => api.removeChecked(id));

export async function setItemNote(id: string, note: string): Promise<{ note: string | null } | { error: string }> {
  const answer = await writeField(
    id,
    'note',
    note,
    () => api.setNote(id, note),
    (n) => ({ note: n }),
  );
  return answer.error !== null ? { error: answer.error } : { note: answer.data };
}

export async function setItemTag(
  id: string,
  tag: ChecklistTag,
  on: boolean,
): Promise<{ tags: NonNullable<ChecklistItem['tags']> } | { error: string }> {
  const sent = on ? 'person' : 'off';
  const answer = await writeField(
    id,
    tag,
    sent,
    () => api.setTag(id, tag, on),
    (tags) => ({ tags }),
  );
  return answer.error !== null ? { error: answer.error } : { tags: answer.data };
}

export const clearChecklist = (): Promise<string | null> => deleting('all', api.clearAll);

/**
 * The item order with the cached item placed at `rank` (null: taken out). Placing writes every open item
 * of its project; null when the item is unknown or done.
 */
export function placedItemOrder(
  id: string,
  rank: number | null,
  order: readonly string[] = cachedItemOrder(),
): string[] | null {
  const item = cachedItem(id);
  if (!cache || !item) return null;
  if (rank === null) return order.filter((x) => x !== id);
  const group = byProject(cache, [], order).find((g) => g.project === item.project);
  const index = group ? group.items.slice(0, group.open).findIndex((i) => i.id === id) : -1;
  if (!group || index < 0) return null;
  return movedItemOrder(group, order, index, rank - 1);
}

export function itemRank(id: string, order: readonly string[] = cachedItemOrder()): number | null {
  const item = cachedItem(id);
  if (!cache || !item) return null;
  const group = byProject(cache, [], order).find((g) => g.project === item.project);
  return group?.ranks[id] ?? null;
}

/** Forgets every cache, order, queue and write: the signed-in user ended (and between tests). */
export function resetChecklistModel(): void {
  cache = null;
  cachedLoad = 0;
  deletions = [];
  itemAlerts.clear();
  checks.reset();
  fieldWrites.reset();
  orders.project.reset();
  orders.item.reset();
}

onUserEnd(resetChecklistModel);
