// The page's one module between the checklist screens and the backend: caches, the pending-check overlay
// that keeps an optimistic check from being undone by a load already under way, and the writes.
import { rememberAlerts } from '@/alerts';
import { checklist as api, type AlertEvent, type ChecklistItem } from '@/backend';

import { byProject, movedItemOrder } from './order';

export const CHECKED_DAYS = 4;
export const ITEM_TITLE_MAX = 120;
export const ITEM_NOTE_MAX = 1000;

export interface PendingCheck {
  checked: boolean;
  at: string;
  /** The number of loads begun when the write was confirmed; null until then. */
  settledAfter: number | null;
}

type Loaded<T> = { data: T; error: null } | { data: null; error: string };

let cache: ChecklistItem[] | null = null;
const itemAlerts = new Map<string, AlertEvent[]>();
let itemOrder: string[] = [];
const overlay = new Map<string, PendingCheck>();
let loads = 0;
// The newest load whose answer is in the cache.
let cachedLoad = 0;

function applyOverlay(list: ChecklistItem[], load: number): ChecklistItem[] {
  for (const [id, entry] of overlay) {
    if (entry.settledAfter !== null && entry.settledAfter < load) overlay.delete(id);
  }
  if (overlay.size === 0) return list;
  return list.map((item) => {
    const entry = overlay.get(item.id);
    if (!entry || entry.checked === Boolean(item.checked_at)) return item;
    return { ...item, checked_at: entry.checked ? entry.at : null, done_suggested_at: null };
  });
}

export async function loadChecklist(): Promise<Loaded<ChecklistItem[]>> {
  const load = ++loads;
  const answer = await api.myChecklist();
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
  const answer = await api.itemAlerts(id);
  if (answer.error !== null) return answer;
  rememberAlerts(answer.data);
  itemAlerts.set(id, answer.data);
  return answer;
}

export const cachedItemAlerts = (id: string): AlertEvent[] | null => itemAlerts.get(id) ?? null;

export const loadProjectOrder = (): Promise<Loaded<string[]>> => api.projectOrder();

export async function loadItemOrder(): Promise<Loaded<string[]>> {
  const answer = await api.itemOrder();
  if (answer.error === null) itemOrder = answer.data;
  return answer;
}

export const cachedItemOrder = (): string[] => itemOrder;

function patchCached(id: string, fields: Partial<ChecklistItem>): void {
  if (cache) cache = cache.map((i) => (i.id === id ? { ...i, ...fields } : i));
}

/** Sets an item done or open; the overlay keeps the new state on screen through loads begun earlier. */
export async function setChecked(id: string, checked: boolean): Promise<string | null> {
  const entry: PendingCheck = { checked, at: new Date().toISOString(), settledAfter: null };
  overlay.set(id, entry);
  if (cache) cache = applyOverlay(cache, loads);
  const { error } = await api.setChecked(id, checked);
  if (overlay.get(id) === entry) {
    if (error !== null) overlay.delete(id);
    else entry.settledAfter = loads;
  }
  return error;
}

export async function renameItem(id: string, title: string): Promise<{ title: string } | { error: string }> {
  const answer = await api.rename(id, title);
  if (answer.error !== null) return { error: answer.error };
  patchCached(id, { title: answer.data });
  return { title: answer.data };
}

export async function dismissSuggestion(id: string): Promise<string | null> {
  const { error } = await api.dismissSuggestion(id);
  if (error === null) patchCached(id, { done_suggested_at: null });
  return error;
}

export const removeChecked = async (id: string): Promise<string | null> => (await api.removeChecked(id)).error;

export async function setItemNote(id: string, note: string): Promise<{ note: string | null } | { error: string }> {
  const answer = await api.setNote(id, note);
  if (answer.error !== null) return { error: answer.error };
  patchCached(id, { note: answer.data });
  return { note: answer.data };
}

export async function setItemTag(
  id: string,
  tag: ChecklistTagKey,
  on: boolean,
): Promise<{ tags: NonNullable<ChecklistItem['tags']> } | { error: string }> {
  const answer = await api.setTag(id, tag, on);
  if (answer.error !== null) return { error: answer.error };
  patchCached(id, { tags: answer.data });
  return { tags: answer.data };
}

type ChecklistTagKey = Parameters<typeof api.setTag>[1];

export const clearChecklist = async (): Promise<string | null> => (await api.clearAll()).error;
export const saveProjectOrder = async (projects: readonly string[]): Promise<string | null> =>
  (await api.saveProjectOrder(projects)).error;

export async function saveItemOrder(ids: readonly string[]): Promise<string | null> {
  const { error } = await api.saveItemOrder(ids);
  if (error === null) itemOrder = [...ids];
  return error;
}

/**
 * The item order with the cached item placed at `rank` (null: taken out). Placing writes every open item
 * of its project; null when the item is unknown or done.
 */
export function placedItemOrder(
  id: string,
  rank: number | null,
  order: readonly string[] = itemOrder,
): string[] | null {
  const item = cachedItem(id);
  if (!cache || !item) return null;
  if (rank === null) return order.filter((x) => x !== id);
  const group = byProject(cache, [], order).find((g) => g.project === item.project);
  const index = group ? group.items.slice(0, group.open).findIndex((i) => i.id === id) : -1;
  if (!group || index < 0) return null;
  return movedItemOrder(group, order, index, rank - 1);
}

export function itemRank(id: string, order: readonly string[] = itemOrder): number | null {
  const item = cachedItem(id);
  if (!cache || !item) return null;
  const group = byProject(cache, [], order).find((g) => g.project === item.project);
  return group?.ranks[id] ?? null;
}

/** Forgets every cache and the overlay; for tests. */
export function resetChecklistModel(): void {
  cache = null;
  itemAlerts.clear();
  itemOrder = [];
  overlay.clear();
  loads = 0;
  cachedLoad = 0;
}
