// Grouping by project and the two orders: which project comes first, and which open items are ranked.
import type { ChecklistItem } from '@/backend';

export const TOP_RANKS = 3;
export const ITEM_ORDER_MAX = 500;
export const PROJECT_ORDER_MAX = 100;

export interface ProjectGroup {
  project: ChecklistItem['project'];
  /** Ranked open items, then the other open items, then the done items. */
  items: ChecklistItem[];
  /** The number of open items; they are the first `open` entries of `items`. */
  open: number;
  /** Item id to rank (1-based) for exactly the ranked open items. */
  ranks: Record<string, number>;
}

// Case and accents ignored, digit runs compared as numbers: web2 before web10.
const names = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

const byCreated = (a: ChecklistItem, b: ChecklistItem) =>
  a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0;

export function byProject(
  items: readonly ChecklistItem[],
  projectOrder: readonly string[] = [],
  itemOrder: readonly string[] = [],
): ProjectGroup[] {
  const place = new Map<string, number>();
  itemOrder.forEach((id, i) => {
    if (!place.has(id)) place.set(id, i);
  });
  const grouped = new Map<ChecklistItem['project'], ChecklistItem[]>();
  for (const item of items) {
    const list = grouped.get(item.project);
    if (list) list.push(item);
    else grouped.set(item.project, [item]);
  }
  const groups: ProjectGroup[] = [];
  for (const [project, list] of grouped) {
    const cls = (i: ChecklistItem) => (i.checked_at ? 2 : place.has(i.id) ? 0 : 1);
    const sorted = [...list].sort((a, b) => {
      const ca = cls(a);
      const d = ca - cls(b);
      if (d !== 0) return d;
      return ca === 0 ? place.get(a.id)! - place.get(b.id)! : byCreated(a, b);
    });
    const ranks: Record<string, number> = {};
    let open = 0;
    sorted.forEach((item, i) => {
      if (item.checked_at) return;
      open++;
      if (place.has(item.id)) ranks[item.id] = i + 1;
    });
    groups.push({ project, items: sorted, open, ranks });
  }
  const projectPlace = new Map<string, number>();
  projectOrder.forEach((p, i) => {
    if (!projectPlace.has(p)) projectPlace.set(p, i);
  });
  const at = (g: ProjectGroup) => projectPlace.get(g.project ?? '');
  return groups.sort((a, b) => {
    const pa = at(a);
    const pb = at(b);
    if (pa !== undefined || pb !== undefined) {
      if (pa === undefined) return 1;
      if (pb === undefined) return -1;
      return pa - pb;
    }
    return names.compare(a.project ?? '', b.project ?? '');
  });
}

/**
 * The order to write after moving the entry at `from` of the shown entries to `to`: the shown entries
 * with the move applied, then the saved entries not shown now, cut to `cap`.
 */
export function movedOrder<T>(
  shown: readonly T[],
  saved: readonly T[],
  from: number,
  to: number,
  cap = PROJECT_ORDER_MAX,
): T[] {
  const out = [...shown];
  if (from >= 0 && from < out.length) {
    const [entry] = out.splice(from, 1);
    out.splice(Math.min(Math.max(to, 0), out.length), 0, entry);
  }
  const present = new Set(shown);
  for (const entry of saved) if (!present.has(entry)) out.push(entry);
  return out.slice(0, cap);
}

/** The item order after moving one of the group's open items. */
export function movedItemOrder(group: ProjectGroup, order: readonly string[], from: number, to: number): string[] {
  const openIds = group.items.slice(0, group.open).map((i) => i.id);
  return movedOrder(openIds, order, from, to, ITEM_ORDER_MAX);
}
