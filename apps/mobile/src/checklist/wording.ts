// The checklist's texts: tags, search, the blurb, the "Looks done" suggestion, attention, countdowns.
import { formatDuration } from '@/alerts';
import type { ChecklistItem, ChecklistTag, TagMap } from '@/backend';

import { CHECKED_DAYS } from './model';

export const CHECKLIST_TAGS: readonly { tag: ChecklistTag; label: string; short: string; icon: string }[] = [
  { tag: 'verify', label: 'Waiting to verify', short: 'Verify', icon: '\u23F3' },
  { tag: 'release', label: 'Needs a release', short: 'Release', icon: '\u{1F680}' },
  { tag: 'waiting', label: 'Waiting on someone', short: 'Waiting', icon: '\u{1F64B}' },
];

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;
const KEEP_MS = CHECKED_DAYS * DAY_MS;

export const tagSet = (tags: TagMap | null | undefined, tag: ChecklistTag): boolean =>
  tags?.[tag] === 'ai' || tags?.[tag] === 'person';

export const projectName = (project: string | null | undefined): string => project || 'No project';

/** The set tags as "⏳ Verify · 🚀 Release"; null when none is set. */
export function tagLine(tags: TagMap | null | undefined): string | null {
  const set = CHECKLIST_TAGS.filter((t) => tagSet(tags, t.tag));
  return set.length ? set.map((t) => `${t.icon} ${t.short}`).join(' · ') : null;
}

const fold = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

function searchText(item: ChecklistItem): string {
  const parts = [item.title, item.note, item.description, item.summary, projectName(item.project)];
  for (const t of CHECKLIST_TAGS) if (tagSet(item.tags, t.tag)) parts.push(t.label, t.short);
  for (const s of item.sessions) parts.push(s.label, s.machine);
  return fold(parts.filter((p): p is string => typeof p === 'string' && p !== '').join('\n'));
}

/** The items holding every word of the query, accents and case ignored, in their given order. */
export function searchChecklist(items: readonly ChecklistItem[], query: string): readonly ChecklistItem[] {
  const pieces = fold(query)
    .split(/\s+/)
    .filter((p) => p !== '');
  if (pieces.length === 0) return items;
  return items.filter((item) => {
    const text = searchText(item);
    return pieces.every((p) => text.includes(p));
  });
}

export function itemBlurb(item: Pick<ChecklistItem, 'description' | 'summary'>): string | null {
  return item.description?.trim() || item.summary?.trim() || null;
}

export function doneSuggestion(
  item: Pick<ChecklistItem, 'checked_at' | 'done_suggested_at' | 'running_since' | 'done_reason'>,
): { reason: string | null } | null {
  if (item.checked_at || !item.done_suggested_at || item.running_since) return null;
  return { reason: item.done_reason?.trim() || null };
}

export function itemAttention(item: Pick<ChecklistItem, 'checked_at' | 'sessions'>): 'needs_input' | 'failed' | null {
  if (item.checked_at) return null;
  const open = item.sessions.filter((s) => s.open);
  if (open.some((s) => s.event_type === 'needs_input')) return 'needs_input';
  if (open.some((s) => s.event_type === 'failed')) return 'failed';
  return null;
}

/** How long until a done item is removed: "Removed in 3 days", "Removed in 5h", "Removed within the hour". */
export function removedIn(checkedAt: string, now: number = Date.now()): string {
  const left = Math.min(new Date(checkedAt).getTime() + KEEP_MS - now, KEEP_MS);
  if (!(left > HOUR_MS)) return 'Removed within the hour';
  if (left < DAY_MS) return `Removed in ${Math.ceil(left / HOUR_MS)}h`;
  const d = Math.ceil(left / DAY_MS);
  return `Removed in ${d} day${d === 1 ? '' : 's'}`;
}

export function runningText(since: string | null | undefined, now: number = Date.now()): string | null {
  if (!since) return null;
  const m = Math.floor((now - new Date(since).getTime()) / 60_000);
  return m >= 1 ? `Running for ${formatDuration(m * 60)}` : 'Running';
}
