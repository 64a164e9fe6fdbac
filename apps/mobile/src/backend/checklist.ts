// The checklist procedures: the user's items with their sessions, their alerts, the writes the page makes
// (check, rename, note, tag, suggestion, removal, clearing) and the project and item orders.
import { supabase } from './client';
import type { AlertEvent } from './events';

export type TagState = 'ai' | 'person' | 'off';
export type ChecklistTag = 'verify' | 'release' | 'waiting';
export type TagMap = Partial<Record<ChecklistTag, TagState>>;

/** One coding session sorted onto an item. */
export interface ChecklistSession {
  label: string | null;
  tool: string;
  session_id: string;
  machine: string | null;
  open: boolean;
  event_type: string;
  running_since: string | null;
  moved_at: string | null;
  active_at: string;
  event_id: string | null;
  latest_event_id: string | null;
  link: string | null;
}

/** One element of `my_checklist`. */
export interface ChecklistItem {
  id: string;
  /** Empty (or null) for work outside any project. */
  project: string | null;
  title: string;
  note: string | null;
  description: string | null;
  summary: string | null;
  tags: TagMap | null;
  created_at: string;
  checked_at: string | null;
  done_suggested_at: string | null;
  done_reason: string | null;
  running_since: string | null;
  active_at: string;
  alerts: number;
  sessions: ChecklistSession[];
}

/** An answer the page reads, or the backend's error message. */
export type Answer<T> = { data: T; error: null } | { data: null; error: string };

async function call<T>(name: string, params: Record<string, unknown> | undefined, read: (data: unknown) => T) {
  const { data, error } = await supabase.rpc(name, params);
  return (error ? { data: null, error: error.message } : { data: read(data), error: null }) as Answer<T>;
}

const list = <T>(data: unknown): T[] => (Array.isArray(data) ? (data as T[]) : []);
const nothing = () => null;

export const myChecklist = () => call('my_checklist', undefined, list<ChecklistItem>);
export const itemAlerts = (id: string) => call('checklist_item_alerts', { p_item_id: id }, list<AlertEvent>);
export const setChecked = (id: string, checked: boolean) =>
  call('set_checklist_item_checked', { p_item_id: id, p_checked: checked }, nothing);
/** Answers the title as stored. */
export const rename = (id: string, title: string) =>
  call('rename_checklist_item', { p_item_id: id, p_title: title }, (d) => (typeof d === 'string' ? d : title));
export const dismissSuggestion = (id: string) => call('dismiss_checklist_suggestion', { p_item_id: id }, nothing);
export const removeChecked = (id: string) => call('remove_checked_items', { p_item_id: id }, nothing);
/** Answers the note as stored; null for none. */
export const setNote = (id: string, note: string) =>
  call('set_checklist_item_note', { p_item_id: id, p_note: note }, (d) => (typeof d === 'string' ? d : null));
/** Answers the item's whole tags map. */
export const setTag = (id: string, tag: ChecklistTag, on: boolean) =>
  call('set_checklist_item_tag', { p_item_id: id, p_tag: tag, p_on: on }, (d) =>
    d && typeof d === 'object' && !Array.isArray(d) ? (d as TagMap) : {},
  );
export const clearAll = () => call('clear_my_checklist', undefined, nothing);
export const projectOrder = () => call('my_checklist_project_order', undefined, list<string>);
export const saveProjectOrder = (projects: readonly string[]) =>
  call('set_checklist_project_order', { p_projects: [...projects] }, nothing);
export const itemOrder = () => call('my_checklist_item_order', undefined, list<string>);
export const saveItemOrder = (ids: readonly string[]) =>
  call('set_checklist_item_order', { p_items: [...ids] }, nothing);
