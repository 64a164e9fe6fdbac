// Grouping and filtering of alert lists: plain rules shared by the lists and their filter bars.
import type { AlertEvent, Machine } from '@/backend';

/** The filter of alert lists, loads and "Clear all"; a missing field counts as null. */
export interface AlertScope {
  machineId?: string | null;
  project?: string | null;
}

export type SectionKey = 'attention' | 'finished';
export interface AlertSection {
  key: SectionKey;
  data: AlertEvent[];
}

export function matchesFilter(e: Pick<AlertEvent, 'machine_id' | 'project'>, scope: AlertScope): boolean {
  if (scope.machineId != null && e.machine_id !== scope.machineId) return false;
  if (scope.project != null && e.project !== scope.project) return false;
  return true;
}

export function needsAttention(e: Pick<AlertEvent, 'type'>): boolean {
  return e.type === 'needs_input' || e.type === 'failed';
}

/** Unresolved alerts as "attention" (needing the user, then failed) and "finished"; empty sections left out. */
export function alertSections(events: readonly AlertEvent[]): AlertSection[] {
  const waiting: AlertEvent[] = [];
  const failed: AlertEvent[] = [];
  const finished: AlertEvent[] = [];
  for (const e of events) {
    if (e.resolved_at) continue;
    if (e.type === 'needs_input') waiting.push(e);
    else if (e.type === 'failed') failed.push(e);
    else finished.push(e);
  }
  const sections: AlertSection[] = [];
  if (waiting.length + failed.length > 0) sections.push({ key: 'attention', data: [...waiting, ...failed] });
  if (finished.length > 0) sections.push({ key: 'finished', data: finished });
  return sections;
}

const localeOrder = (a: string, b: string) => a.localeCompare(b);

/** The projects of the events, most alerts first, ties in the user's text order; blank ones skipped. */
export function alertProjects(events: readonly Pick<AlertEvent, 'project'>[]): string[] {
  const counts = new Map<string, number>();
  for (const e of events) {
    if (e.project == null || e.project.trim() === '') continue;
    counts.set(e.project, (counts.get(e.project) ?? 0) + 1);
  }
  return [...counts.entries()].sort((a, b) => b[1] - a[1] || localeOrder(a[0], b[0])).map(([p]) => p);
}

export interface Choice {
  key: string;
  label: string;
}

/**
 * The computers to filter by: unrevoked ones and ones with an alert in the list, by name; none when
 * fewer than two remain.
 */
export function machineChoices(
  machines: ReadonlyMap<string, Machine>,
  events: readonly Pick<AlertEvent, 'machine_id'>[],
): Choice[] {
  const withAlerts = new Set(events.map((e) => e.machine_id));
  const kept = [...machines.values()]
    .filter((m) => m.revoked_at == null || withAlerts.has(m.id))
    .sort((a, b) => localeOrder(a.name, b.name));
  return kept.length < 2 ? [] : kept.map((m) => ({ key: m.id, label: m.name }));
}

/** The projects to filter by; a selected project always keeps its chip. */
export function projectChoices(events: readonly Pick<AlertEvent, 'project'>[], selected: string | null): Choice[] {
  const projects = alertProjects(events);
  if (selected != null && !projects.includes(selected)) projects.push(selected);
  if (projects.length < 2 && selected == null) return [];
  return projects.map((p) => ({ key: p, label: p }));
}

/**
 * The chips shown of `choices`: all of them when expanded or within `max`; else the first `max` - 1,
 * the selected one when it lies further on, and how many are hidden.
 */
export function foldChoices<T extends Choice>(
  choices: readonly T[],
  selected: string | null,
  max: number,
  expanded: boolean,
): { shown: T[]; hidden: number } {
  if (expanded || choices.length <= max) return { shown: [...choices], hidden: 0 };
  const first = choices.slice(0, max - 1);
  const rest = choices.slice(max - 1);
  const pick = rest.find((c) => c.key === selected);
  const shown = pick ? [...first, pick] : first;
  return { shown, hidden: choices.length - shown.length };
}
