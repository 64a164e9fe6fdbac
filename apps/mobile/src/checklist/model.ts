// The page's one module between the checklist screens and the backend: caches, the pending overlay that
// keeps a check or a field the user set from being undone by a load already under way, and the writes.
import { rememberAlerts } from '@/alerts';
import { checklist as api, type AlertEvent, type ChecklistItem, type ChecklistTag } from '@/backend';
import { onUserEnd, sameUser, userScope } from '@/session/userScope';

import { byProject, movedItemOrder } from './order';
import { keyedSaves, serialSaves } from '@/saves';

export const CHECKED_DAYS = 4;
export const ITEM_TITLE_MAX = 120;
export const ITEM_NOTE_MAX = 1000;

export interface PendingCheck {
  checked: boolean;
  at: string;
  /** The number of loads begun when the write was confirmed; null until then. */
  settledAfter: number | null;
}

/** A field the user wrote (a title, a note, one tag's state): its value as sent, then as stored. */
export interface PendingField {
  value: string | null;
  /** The number of loads begun when the write was confirmed; null until then. */
  settledAfter: number | null;
}

type FieldKey = 'title' | 'note' | ChecklistTag;

type Loaded<T> = { data: T; error: null } | { data: null; error: string };

// What work begun for a user who has since signed out answers; worded as a sign-out by `errorText`.
const ENDED = 'session_ended';
const ended = <T>(): Loaded<T> => ({ data: null, error: ENDED });

let cache: ChecklistItem[] | null = null;
const itemAlerts = new Map<string, AlertEvent[]>();
const overlay = new Map<string, PendingCheck>();
const fields = new Map<string, Map<FieldKey, PendingField>>();
let loads = 0;
// The newest load whose answer is in the cache.
let cachedLoad = 0;

type Fields = Partial<Pick<ChecklistItem, 'title' | 'note' | 'tags'>>;

// A tag that is missing and one that is off read the same.
const fieldOf = (item: Fields, key: FieldKey): string | null =>
  key === 'title' ? (item.title ?? null) : key === 'note' ? (item.note ?? null) : (item.tags?.[key] ?? 'off');

function withField(item: ChecklistItem, key: FieldKey, value: string | null): ChecklistItem {
  if (key === 'title') return { ...item, title: value ?? '' };
  if (key === 'note') return { ...item, note: value };
  return { ...item, tags: { ...item.tags, [key]: value as NonNullable<ChecklistItem['tags']>[ChecklistTag] } };
}

// A load begun after the write was confirmed reflects it.
const settled = (entry: { settledAfter: number | null }, load: number) =>
  entry.settledAfter !== null && entry.settledAfter < load;

function applyOverlay(list: ChecklistItem[], load: number): ChecklistItem[] {
  for (const [id, entry] of overlay) if (settled(entry, load)) overlay.delete(id);
  for (const [id, entries] of fields) {
    for (const [key, entry] of entries) if (settled(entry, load)) entries.delete(key);
    if (entries.size === 0) fields.delete(id);
  }
  if (overlay.size === 0 && fields.size === 0) return list;
  return list.map((item) => {
    let out = item;
    const check = overlay.get(item.id);
    if (check && check.checked !== Boolean(item.checked_at))
      out = { ...out, checked_at: check.checked ? check.at : null, done_suggested_at: null };
    for (const [key, entry] of fields.get(item.id) ?? []) {
      if (fieldOf(out, key) !== entry.value) out = withField(out, key, entry.value);
    }
    return out;
  });
}

// Outside a load, with the number of the load whose answer the cache holds: a load begun after that one may
// still be under way, and an entry it reflects is needed until it answers.
const reapply = () => {
  if (cache) cache = applyOverlay(cache, cachedLoad);
};

export async function loadChecklist(): Promise<Loaded<ChecklistItem[]>> {
  const load = ++loads;
  const begun = userScope();
  const answer = await api.myChecklist();
  if (!sameUser(begun)) return ended();
  if (answer.error !== null) return answer;
  // Loads can answer out of order; an older answer would bring back what a newer one replaced.
  if (load < cachedLoad && cache) return { data: cache, error: null };
  cachedLoad = load;
  cache = applyOverlay(answer.data, load);
  return { data: cache, error: null };
}

export const cachedChecklist = (): ChecklistItem[] | null => cache;
export const cachedItem = (id: string): ChecklistItem | null => cache?.find((i) => i.id === id) ?? null;

export async function loadItemAlerts(id: string): Promise<Loaded<AlertEvent[]>> {
  const begun = userScope();
  const answer = await api.itemAlerts(id);
  if (!sameUser(begun)) return ended();
  if (answer.error !== null) return answer;
  rememberAlerts(answer.data);
  itemAlerts.set(id, answer.data);
  return answer;
}

export const cachedItemAlerts = (id: string): AlertEvent[] | null => itemAlerts.get(id) ?? null;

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
  const begun = userScope();
  // The newest order asked for, while saves are under way; the one last known stored otherwise, which also
  // comes back when the newest save fails.
  let newest: string[] = [];
  let stored: string[] = [];
  let loaded = false;
  // The loads begun, and the newest whose answer was taken.
  let begunLoads = 0;
  let taken = 0;
  const queue = serialSaves(
    async ({ ids, guarded }: { ids: string[]; guarded: boolean }): Promise<string | null> => {
      if (!sameUser(begun)) return ENDED;
      if (guarded) {
        // An undo or redo puts back an order the page knew; one stored since by another device is not
        // overwritten unseen. The screen says so and loads it.
        const now = await read();
        if (now.error !== null) return now.error;
        if (!sameList(now.data, stored)) {
          stored = now.data;
          return changedElsewhere;
        }
      }
      return (await store(ids)).error;
    },
    {
      thrown: (message) => message,
      failed: (error) => error !== null,
      answered: ({ ids }, error, last) => {
        if (!sameUser(begun)) return;
        if (error === null) stored = ids;
        else if (last) newest = stored;
      },
    },
  );

  /**
   * Loads the order. An answer older than the one taken, or read while a save of the order was under way or
   * around one, would put back an order the user has replaced: the order as the page has it is answered then.
   */
  async function load(): Promise<Loaded<string[]>> {
    const seq = ++begunLoads;
    const mark = queue.mark();
    const answer = await read();
    if (!sameUser(begun)) return ended();
    if (answer.error !== null) return answer;
    if (seq < taken || !queue.untouched(mark)) return { data: newest, error: null };
    taken = seq;
    loaded = true;
    newest = stored = answer.data;
    return answer;
  }

  const send = (ids: readonly string[], guarded: boolean): Promise<string | null> => {
    if (!loaded) return Promise.resolve(notLoaded);
    newest = [...ids];
    return queue.save({ ids: [...ids], guarded });
  };

  return {
    load,
    /** The order as the page has it, once loaded; a load when it never was (it fails when that load fails). */
    async loaded(): Promise<Loaded<string[]>> {
      if (loaded) return { data: newest, error: null };
      const answer = await load();
      // Another load may have answered meanwhile.
      return loaded ? { data: newest, error: null } : answer;
    },
    isLoaded: () => loaded,
    cached: () => newest,
    /** Saves the order after the save under way (see `SerialSaves.save`); refused until the order loaded. */
    save: (ids: readonly string[]) => send(ids, false),
    /** Saves as `save` does, unless the backend no longer holds the order last stored: then it fails. */
    restore: (ids: readonly string[]) => send(ids, true),
  };
}

const orderStores = () => ({
  project: orderStore(api.projectOrder, api.saveProjectOrder, PROJECT_ORDER_NOT_LOADED, PROJECT_ORDER_CHANGED),
  item: orderStore(api.itemOrder, api.saveItemOrder, ITEM_ORDER_NOT_LOADED, ITEM_ORDER_CHANGED),
});
let orders = orderStores();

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

// The writes of one field of one item (a check, a title, a note, one tag) go one at a time, by a key such as
// `check:<id>` or `tag:<id>:<tag>`. A write replaced before it was sent answers what the one sent in its
// place answers.
const fieldQueues = () =>
  keyedSaves<Loaded<unknown>>(
    (error) => ({ data: null, error }),
    (answer) => answer.error !== null,
  );
let fieldSaves = fieldQueues();
/** Sends `write` after the write of `key` under way, unless the user it was asked for has signed out. */
function saveField<T>(key: string, write: () => Promise<Loaded<T>>): Promise<Loaded<T>> {
  const begun = userScope();
  // Every send of one save key is a write of the same field, so its answers are of this type.
  return fieldSaves.save(key, () => (sameUser(begun) ? write() : Promise.resolve(ended<T>()))) as Promise<Loaded<T>>;
}
const fieldSaveKey = (id: string, key: FieldKey) =>
  key === 'title' || key === 'note' ? `${key}:${id}` : `tag:${id}:${key}`;
// By save key, while writes of the field are under way: the value last known stored (undefined when no item
// was cached as they began), which a failed newest write puts back.
const storedFields = new Map<string, string | null | undefined>();

function patchCached(id: string, patch: Partial<ChecklistItem>): void {
  if (cache) cache = cache.map((i) => (i.id === id ? { ...i, ...patch } : i));
}

/**
 * Sets an item done or open, after the write of its state under way; the overlay keeps the new state on
 * screen through loads begun earlier.
 */
export async function setChecked(id: string, checked: boolean): Promise<string | null> {
  const entry: PendingCheck = { checked, at: new Date().toISOString(), settledAfter: null };
  overlay.set(id, entry);
  reapply();
  const begun = userScope();
  const { error } = await saveField(`check:${id}`, () => api.setChecked(id, checked));
  if (!sameUser(begun)) return error;
  if (overlay.get(id) === entry) {
    if (error !== null) overlay.delete(id);
    else entry.settledAfter = loads;
  }
  return error;
}

/**
 * Writes one field of an item, after the write of that field under way. The newest value the user set is
 * shown at once and over the answers of loads begun before the backend confirmed it; from the confirmation
 * on, the value stored. When the write of the newest value fails, the value last stored comes back.
 */
async function writeField<T>(
  id: string,
  key: FieldKey,
  sent: string | null,
  write: () => Promise<Loaded<T>>,
  stored: (data: T) => Fields,
): Promise<Loaded<T>> {
  const saveKey = fieldSaveKey(id, key);
  if (!storedFields.has(saveKey)) {
    // No write of the field is under way, so the value shown is the one stored.
    const before = cachedItem(id);
    storedFields.set(saveKey, before ? fieldOf(before, key) : undefined);
  }
  const entry: PendingField = { value: sent, settledAfter: null };
  const entries = fields.get(id) ?? new Map<FieldKey, PendingField>();
  fields.set(id, entries);
  entries.set(key, entry);
  reapply();
  const begun = userScope();
  const answer = await saveField(saveKey, write);
  if (!sameUser(begun)) return answer;
  // No later write of the field was asked for: this one carried the newest value.
  const current = entries.get(key) === entry;
  const lastStored = storedFields.get(saveKey);
  if (current) storedFields.delete(saveKey);
  if (answer.error !== null) {
    if (!current) return answer;
    entries.delete(key);
    if (entries.size === 0) fields.delete(id);
    const shown = cachedItem(id);
    if (lastStored !== undefined && shown && fieldOf(shown, key) === sent)
      patchCached(id, withField(shown, key, lastStored));
    return answer;
  }
  const patch = stored(answer.data);
  if (current) {
    entry.value = fieldOf(patch, key);
    entry.settledAfter = loads;
  } else storedFields.set(saveKey, fieldOf(patch, key));
  // The newer values still being written go back over the one stored.
  patchCached(id, patch);
  reapply();
  return answer;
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

export const removeChecked = async (id: string): Promise<string | null> => (await api.removeChecked(id)).error;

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

export const clearChecklist = async (): Promise<string | null> => (await api.clearAll()).error;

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

/** Forgets every cache, order, queue and the overlays: the signed-in user ended (and between tests). */
export function resetChecklistModel(): void {
  cache = null;
  itemAlerts.clear();
  orders = orderStores();
  fieldSaves = fieldQueues();
  storedFields.clear();
  overlay.clear();
  fields.clear();
  loads = 0;
  cachedLoad = 0;
}

onUserEnd(resetChecklistModel);
