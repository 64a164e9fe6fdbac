// Keeping what did not change: a load answers new objects for every item, and grouping makes new groups,
// though mostly nothing changed. Keeping the shown objects where they equal the new ones lets a load that
// changes one item render one row, and a check render one project.
import type { ChecklistItem } from '@/backend';

import type { ProjectGroup } from './order';

/** Whether two values read from JSON are equal, member by member. */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => sameData((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** The loaded items, each the shown one where it is equal; the shown list itself when nothing changed. */
export function keptItems(shown: readonly ChecklistItem[], loaded: ChecklistItem[]): ChecklistItem[] {
  const byId = new Map(shown.map((i) => [i.id, i]));
  let same = shown.length === loaded.length;
  const out = loaded.map((item, n) => {
    const old = byId.get(item.id);
    const kept = old !== undefined && sameData(old, item) ? old : item;
    if (kept !== shown[n]) same = false;
    return kept;
  });
  return same ? (shown as ChecklistItem[]) : out;
}

const sameRanks = (a: Record<string, number>, b: Record<string, number>) => {
  const ka = Object.keys(a);
  return ka.length === Object.keys(b).length && ka.every((k) => a[k] === b[k]);
};

/** The new groups, each the shown one where it holds the same items in the same order with the same ranks. */
export function keptGroups(shown: readonly ProjectGroup[], next: ProjectGroup[]): ProjectGroup[] {
  const byProject = new Map(shown.map((g) => [g.project, g]));
  let same = shown.length === next.length;
  const out = next.map((g, n) => {
    const old = byProject.get(g.project);
    const kept =
      old !== undefined &&
      old.open === g.open &&
      old.items.length === g.items.length &&
      old.items.every((item, i) => item === g.items[i]) &&
      sameRanks(old.ranks, g.ranks)
        ? old
        : g;
    if (kept !== shown[n]) same = false;
    return kept;
  });
  return same ? (shown as ProjectGroup[]) : out;
}
