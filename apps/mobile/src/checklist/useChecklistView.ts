// The checklist view's state and actions: loads held during a drag, optimistic orders guarded by save
// counters, checks, removals that wait for undo, and undo and redo.
import { useFocusEffect } from 'expo-router';
import { useCallback, useMemo, useRef, useState } from 'react';

import type { ChecklistItem } from '@/backend';
import { confirm } from '@/host';
import { useLivePoll } from '@/live';
import { errorText } from '@/ui';

import {
  ITEM_ORDER_NOT_LOADED,
  PROJECT_ORDER_NOT_LOADED,
  cachedChecklist,
  cachedItemOrder,
  cachedProjectOrder,
  clearChecklist,
  itemOrderLoaded,
  loadChecklist,
  loadItemOrder,
  loadProjectOrder,
  projectOrderLoaded,
  removeChecked,
  restoreItemOrder,
  restoreProjectOrder,
  saveItemOrder,
  saveProjectOrder,
  setChecked,
} from './model';
import { keptGroups, keptItems } from './kept';
import { byProject, movedItemOrder, movedOrder, type ProjectGroup } from './order';
import {
  deferRemoval,
  recordAction,
  recordCheck,
  redoLast,
  undoLast,
  withoutHidden,
  type UndoEntry,
  type UndoResult,
} from './undo';
import { useLoadAfterCommits } from './useUndo';
import { projectName, searchChecklist } from './wording';

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

const withCheck = (item: ChecklistItem, checked: boolean): ChecklistItem => ({
  ...item,
  checked_at: checked ? new Date().toISOString() : null,
  done_suggested_at: null,
});

/** The error a load shows: an order that did not load leaves the ranks or places shown unknown, and is said. */
function loadError(list: string | null, items: string | null, projects: string | null): string | null {
  if (list !== null) return errorText("Couldn't load the checklist", list);
  if (items !== null) return errorText("Couldn't load the priorities", items);
  if (projects !== null) return errorText("Couldn't load the order of the projects", projects);
  return null;
}

export function useChecklistView(refreshKey: number | undefined) {
  const [items, setItems] = useState<ChecklistItem[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [projectOrder, setProjectOrder] = useState<string[]>([]);
  const [itemOrder, setItemOrder] = useState<string[]>([]);
  const [dragging, setDragging] = useState(false);
  const [query, setQuery] = useState('');
  // Raised when a save of an order begins and again when it answers; and the saves under way.
  const saves = useRef({ project: 0, item: 0 });
  const saving = useRef({ project: 0, item: 0 });
  const gate = useRef({ running: false, wanted: false });
  // The loads begun, and the newest whose answer is shown.
  const loads = useRef({ begun: 0, shown: 0 });
  // The latest list, for callbacks that must not change with it.
  const latest = useRef(items);
  latest.current = items;

  // The load that follows a failed write keeps the write's error on screen; the next one clears it.
  const load = useCallback(async (keepError = false) => {
    if (gate.current.running) {
      gate.current.wanted = true;
      return;
    }
    // An order answer is taken only when no save of that order was under way as the load began and none
    // began or ended meanwhile: the order the user just set stays until a load begun after its save.
    const taken = { ...saves.current };
    const free = { project: saving.current.project === 0, item: saving.current.item === 0 };
    const seq = ++loads.current.begun;
    const [list, projects, ids] = await Promise.all([loadChecklist(), loadProjectOrder(), loadItemOrder()]);
    if (gate.current.running) {
      gate.current.wanted = true;
      return;
    }
    // Loads can answer out of order: one begun before the answer shown may predate what it shows.
    if (seq < loads.current.shown) return;
    loads.current.shown = seq;
    if (list.error === null) {
      // The model's list as it is now, not as the list part answered: a check or a field written while the
      // orders were still loading is over it.
      const newest = cachedChecklist() ?? list.data;
      setItems((shown) => keptItems(shown, withoutHidden(newest)));
    }
    if (!keepError) setError(loadError(list.error, ids.error, projects.error));
    if (projects.error === null && free.project && saves.current.project === taken.project)
      setProjectOrder((shown) => (sameList(shown, projects.data) ? shown : projects.data));
    if (ids.error === null && free.item && saves.current.item === taken.item)
      setItemOrder((shown) => (sameList(shown, ids.data) ? shown : ids.data));
    setNow(Date.now());
    setLoaded(true);
  }, []);

  useFocusEffect(
    useCallback(() => {
      const cached = cachedChecklist();
      if (!gate.current.running && cached) setItems((shown) => keptItems(shown, withoutHidden(cached)));
      void load();
      // Each new refreshKey shows the cache and loads again.
    }, [load, refreshKey]), // eslint-disable-line react-hooks/exhaustive-deps
  );
  useLivePoll(load, 15000, false);
  useLoadAfterCommits(load);

  const onDragging = useCallback(
    (on: boolean) => {
      if (on) {
        gate.current.running = true;
        setDragging(true);
        return;
      }
      if (!gate.current.running) return;
      gate.current.running = false;
      setDragging(false);
      if (gate.current.wanted) {
        gate.current.wanted = false;
        void load();
      }
    },
    [load],
  );

  const failed = useCallback(
    (prefix: string, message: string) => {
      setError(errorText(prefix, message));
      void load(true);
    },
    [load],
  );

  const toggle = useCallback(
    async (item: ChecklistItem) => {
      const checked = !item.checked_at;
      setItems((list) => list.map((i) => (i.id === item.id ? withCheck(i, checked) : i)));
      const saved = setChecked(item.id, checked);
      recordCheck(item.id, checked, item.title, saved);
      const err = await saved;
      if (err !== null) failed(checked ? "Couldn't mark it done" : "Couldn't reopen it", err);
    },
    [failed],
  );

  const remove = useCallback(
    (targets: ChecklistItem[]) => {
      if (targets.length === 0) return;
      const ids = targets.map((i) => i.id);
      setItems((list) => list.filter((i) => !ids.includes(i.id)));
      const label = targets.length === 1 ? `Removed “${targets[0].title}”` : `Removed ${targets.length} items`;
      const commit = async () => {
        for (const id of ids) {
          const err = await removeChecked(id);
          if (err !== null) return err;
        }
        return null;
      };
      deferRemoval(ids, label, commit, (err) => failed("Couldn't remove it", err));
    },
    [failed],
  );

  const clearAll = useCallback(() => {
    confirm(
      'Clear the checklist?',
      'Every item goes, done or not. Your alerts stay, and each session is sorted again the next time it alerts.',
      'Clear',
      () => {
        const ids = latest.current.map((i) => i.id);
        setItems([]);
        // The backend clears what arrives before the commit too, so that is hidden as well until then.
        deferRemoval(
          ids,
          'Cleared the checklist',
          clearChecklist,
          (err) => failed("Couldn't clear the checklist", err),
          { everything: true },
        );
      },
    );
  }, [failed]);

  const saveOrder = useCallback(
    async (which: 'project' | 'item', next: string[], prefix: string, label: string, announced = false) => {
      // The user acts again: the last failure goes, and one that comes again is said again.
      setError(null);
      const project = which === 'project';
      if (!(project ? projectOrderLoaded() : itemOrderLoaded())) {
        failed(prefix, project ? PROJECT_ORDER_NOT_LOADED : ITEM_ORDER_NOT_LOADED);
        return;
      }
      const [save, restore] = project ? [saveProjectOrder, restoreProjectOrder] : [saveItemOrder, restoreItemOrder];
      // What an undo puts back: the order the page last asked the backend for, not what this screen shows.
      const previous = project ? cachedProjectOrder() : cachedItemOrder();
      saves.current[which]++;
      saving.current[which]++;
      (project ? setProjectOrder : setItemOrder)(next);
      const saved = save(next);
      recordAction(
        label,
        () => restore(previous),
        () => restore(next),
        { announced, saved },
      );
      const err = await saved;
      saves.current[which]++;
      saving.current[which]--;
      if (err !== null) failed(prefix, err);
    },
    [failed],
  );

  const moveProject = useCallback(
    (groups: ProjectGroup[], from: number, to: number, announced = false) => {
      const shown = groups.map((g) => g.project ?? '');
      const next = movedOrder(shown, cachedProjectOrder(), from, to);
      const label = `Moved ${projectName(groups[from]?.project)} to place ${to + 1}`;
      void saveOrder('project', next, "Couldn't save the order", label, announced);
    },
    [saveOrder],
  );

  const moveItem = useCallback(
    (group: ProjectGroup, from: number, to: number, announced = false) => {
      const next = movedItemOrder(group, cachedItemOrder(), from, to);
      const title = group.items[from]?.title || 'the item';
      void saveOrder('item', next, "Couldn't save the priority", `Moved “${title}” to #${to + 1}`, announced);
    },
    [saveOrder],
  );

  const clearPriorities = useCallback(() => {
    void saveOrder('item', [], "Couldn't clear the priorities", 'Cleared item priorities');
  }, [saveOrder]);

  const afterStep = useCallback(
    (r: UndoResult, prefix: string) => {
      if (!r.entry) return;
      if (r.error !== null) setError(errorText(prefix, r.error));
      else if (r.entry.kind === 'check') {
        const { id } = r.entry;
        setItems((list) => list.map((i) => (i.id === id ? withCheck(i, Boolean(r.checked)) : i)));
      } else if (r.entry.kind === 'remove') setItems((list) => withoutHidden(list));
      void load(r.error !== null);
    },
    [load],
  );
  // A button passes the entry it names; the keys take the newest.
  const undo = useCallback(
    async (named?: UndoEntry) => afterStep(await undoLast(named), "Couldn't undo that"),
    [afterStep],
  );
  const redo = useCallback(
    async (named?: UndoEntry) => afterStep(await redoLast(named), "Couldn't redo that"),
    [afterStep],
  );

  const searching = /\S/.test(query);
  // Groups that did not change stay the same objects, so their projects do not render again.
  const kept = useRef<{ groups: ProjectGroup[]; shown: ProjectGroup[] }>({ groups: [], shown: [] });
  const groups = useMemo(
    () => (kept.current.groups = keptGroups(kept.current.groups, byProject(items, projectOrder, itemOrder))),
    [items, projectOrder, itemOrder],
  );
  const shownGroups = useMemo(() => {
    let shown = groups;
    if (searching) {
      const ranks = new Map(groups.map((g) => [g.project, g.ranks]));
      shown = byProject(searchChecklist(items, query), projectOrder, itemOrder).map((g) => ({
        ...g,
        ranks: ranks.get(g.project) ?? {},
      }));
    }
    return (kept.current.shown = keptGroups(kept.current.shown, shown));
  }, [searching, groups, items, query, projectOrder, itemOrder]);
  const doneItems = useMemo(() => items.filter((i) => i.checked_at), [items]);

  return {
    items,
    loaded,
    error,
    now,
    itemOrder,
    dragging,
    query,
    setQuery,
    searching,
    groups,
    shownGroups,
    doneItems,
    onDragging,
    toggle,
    remove,
    clearAll,
    moveProject,
    moveItem,
    clearPriorities,
    undo,
    redo,
  };
}
