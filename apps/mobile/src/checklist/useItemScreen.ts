// The item screen's state and actions. Every change but dismissing the suggestion becomes an undo entry.
import { useFocusEffect, useRouter } from 'expo-router';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { rememberMachines, setArchived, useAlertWrites } from '@/alerts';
import { machines, type AlertEvent, type ChecklistItem, type ChecklistTag, type Machine } from '@/backend';
import { useLivePoll } from '@/live';
import { unsavedTexts, useScreenError } from '@/saves';
import { keepDraft, takeDraft, useUserId } from '@/session';
import { onUserEnd, userScope } from '@/session/userScope';
import { errorText, useInFront } from '@/ui';

import {
  cachedItem,
  cachedItemAlerts,
  cachedItemOrder,
  dismissSuggestion,
  itemRank,
  loadChecklist,
  loadItemAlerts,
  loadItemOrder,
  loadedItemOrder,
  placedItemOrder,
  removeChecked,
  renameItem,
  restoreItemOrder,
  saveItemOrder,
  setChecked,
  setItemNote,
  setItemTag,
} from './model';
import {
  deferRemoval,
  recordAction,
  recordCheck,
  redoLast,
  undoLast,
  type Op,
  type UndoEntry,
  type UndoResult,
} from './undo';
import { useLoadAfterCommits } from './useUndo';
import { CHECKLIST_TAGS } from './wording';

/** The error of a write's answer, as an undo operation answers it. */
const errorOf = async (answer: Promise<object>): Promise<string | null> => {
  const a = await answer;
  return 'error' in a ? (a.error as string) : null;
};

export function useItemScreen(id: string) {
  const router = useRouter();
  const inFront = useInFront();
  const user = useUserId();
  // What this user was typing here when their sign-in last ended, offered again.
  const [draft] = useState(() => takeDraft(user, id));
  const [restored, setRestored] = useState(draft !== null);
  const [item, setItem] = useState<ChecklistItem | null>(() => cachedItem(id));
  // The alerts as the last load answered, shown with the archives and notes this page is writing over them.
  const [loadedAlerts, setAlerts] = useState<AlertEvent[]>(() => cachedItemAlerts(id) ?? []);
  const overWrites = useAlertWrites((patch) => setAlerts((list) => list.map(patch)));
  const alerts = useMemo(() => overWrites(loadedAlerts), [overWrites, loadedAlerts]);
  const [computers, setComputers] = useState<Record<string, Machine>>({});
  const [loaded, setLoaded] = useState(false);
  const [showPast, setShowPast] = useState(false);
  const [busy, setBusy] = useState(false);
  const error = useScreenError(`item:${id}`);
  const { loadFailed, writeFailed, acting } = error;
  const markLoaded = error.loaded;
  const [now, setNow] = useState(() => Date.now());
  const notePlace = `item:${id}:note`;
  const [noteText, setNoteText] = useState(
    () => draft?.note ?? unsavedTexts.get(notePlace) ?? cachedItem(id)?.note ?? '',
  );
  // A restored note, or one whose save failed, is what the field shows, not the item's note a load brings.
  const noteItem = useRef<string | null>(
    draft?.note !== undefined || unsavedTexts.get(notePlace) !== undefined ? id : (cachedItem(id)?.id ?? null),
  );
  const [rank, setRank] = useState<number | null>(() => itemRank(id));
  const [noteSaving, setNoteSaving] = useState(false);
  const [editedTitle, setEditedTitle] = useState<string | null>(draft?.title ?? null);
  const [renaming, setRenaming] = useState(false);
  const renameClosed = useRef(false);
  const current = useRef({ item, noteText, editedTitle });
  current.current = { item, noteText, editedTitle };

  // A sign-in that ends while the user types here keeps what was not saved, for the same user.
  useEffect(
    () =>
      onUserEnd(() => {
        const { item: it, noteText: text, editedTitle: edited } = current.current;
        if (!it || user === null) return;
        const title = edited?.replace(/\s+/g, ' ').trim();
        const draftNote = text.trim() !== (it.note ?? '') ? text : undefined;
        const draftTitle = edited !== null && title !== '' && title !== it.title ? edited : undefined;
        if (draftNote !== undefined || draftTitle !== undefined)
          keepDraft({ user, item: it.id, note: draftNote, title: draftTitle });
      }),
    [user],
  );

  const load = useCallback(async () => {
    // The failures in the order they arrive: the first to fail is the one shown.
    const messages: string[] = [];
    await Promise.all([
      loadItemAlerts(id).then((a) => {
        if (a.error !== null) messages.push(a.error);
        else setAlerts(a.data);
      }),
      machines.selectMachines(machines.MACHINE_COLUMNS).then((m) => {
        if (m.error !== null) messages.push(m.error.message);
        else setComputers(Object.fromEntries(rememberMachines(m.data).map((x) => [x.id, x])));
      }),
      Promise.all([loadChecklist(), loadItemOrder()]).then(([list, order]) => {
        // Without the order the rank shown is unknown: that is said too.
        if (list.error !== null || order.error !== null) messages.push((list.error ?? order.error)!);
        if (list.error !== null) return;
        // The item as the model has it now: what was written here while the order loaded is over it.
        const found = cachedItem(id);
        setItem(found);
        setRank(itemRank(id));
        if (found && found.id !== noteItem.current) {
          noteItem.current = found.id;
          setNoteText(found.note ?? '');
        }
      }),
    ]);
    if (messages.length > 0) loadFailed(errorText("Couldn't load this item", messages[0]));
    else markLoaded();
    setNow(Date.now());
    setLoaded(true);
  }, [id, loadFailed, markLoaded]);

  useFocusEffect(
    useCallback(() => {
      void load();
    }, [load]),
  );
  useLivePoll(load);
  useLoadAfterCommits(load);

  // Also when an answer comes late: by then another screen may be in front, and would be the one left.
  const leave = useCallback(() => {
    if (!inFront()) return;
    if (router.canGoBack()) router.back();
    else router.replace('/');
  }, [router, inFront]);

  const startRename = useCallback(() => {
    const it = current.current.item;
    if (!it) return;
    renameClosed.current = false;
    setEditedTitle(it.title);
  }, []);

  const cancelRename = useCallback(() => {
    renameClosed.current = true;
    setEditedTitle(null);
  }, []);

  const finishRename = useCallback(async () => {
    const { item: it, editedTitle: edited } = current.current;
    if (!it || edited === null || renameClosed.current) return;
    const title = edited.replace(/\s+/g, ' ').trim();
    if (title === '' || title === it.title) {
      setEditedTitle(null);
      return;
    }
    renameClosed.current = true;
    setRenaming(true);
    acting();
    const saving = renameItem(it.id, title);
    const rename = (t: string) => () => errorOf(renameItem(it.id, t));
    recordAction(`Renamed “${it.title}”`, rename(it.title), rename(title), { saved: errorOf(saving) });
    const answer = await saving;
    setRenaming(false);
    if ('error' in answer) {
      renameClosed.current = false;
      // A load that answered meanwhile showed the title as sent; a retry would then find nothing to save.
      setItem((i) => (i && i.id === it.id && i.title === title ? { ...i, title: it.title } : i));
      writeFailed(errorText("Couldn't rename it", answer.error));
      return;
    }
    const stored = answer.title;
    setItem((i) => (i && i.id === it.id ? { ...i, title: stored } : i));
    setEditedTitle(null);
    setRestored(false);
  }, [acting, writeFailed]);

  const toggleDone = useCallback(async () => {
    const it = current.current.item;
    if (!it) return;
    const checked = !it.checked_at;
    const before = { checked_at: it.checked_at, done_suggested_at: it.done_suggested_at };
    setItem({ ...it, checked_at: checked ? new Date().toISOString() : null, done_suggested_at: null });
    setBusy(true);
    acting();
    const saved = setChecked(it.id, checked);
    recordCheck(it.id, checked, it.title, saved);
    const err = await saved;
    setBusy(false);
    if (err !== null) {
      setItem((i) => (i && i.id === it.id ? { ...i, ...before } : i));
      writeFailed(errorText(checked ? "Couldn't mark it done" : "Couldn't reopen it", err));
    }
  }, [acting, writeFailed]);

  const stillWorking = useCallback(async () => {
    const it = current.current.item;
    if (!it) return;
    setBusy(true);
    acting();
    const err = await dismissSuggestion(it.id);
    setBusy(false);
    if (err !== null) writeFailed(errorText("Couldn't dismiss it", err));
    else setItem((i) => (i && i.id === it.id ? { ...i, done_suggested_at: null, done_reason: null } : i));
  }, [acting, writeFailed]);

  const removeNow = useCallback(() => {
    const it = current.current.item;
    if (!it) return;
    deferRemoval([it.id], `Removed “${it.title}”`, () => removeChecked(it.id));
    leave();
  }, [leave]);

  const pickRank = useCallback(
    async (picked: number | null) => {
      const it = current.current.item;
      if (!it) return;
      acting();
      setRank(picked);
      // The order written holds every project's ranks, so it is built from a loaded order only: the pick waits
      // for one, and is refused when it cannot be had.
      const base = await loadedItemOrder();
      if (base.error !== null) {
        setRank(itemRank(it.id));
        writeFailed(errorText("Couldn't set the priority", base.error));
        return;
      }
      const previous = cachedItemOrder();
      const next = placedItemOrder(it.id, picked);
      if (next === null) {
        setRank(itemRank(it.id));
        return;
      }
      const saved = saveItemOrder(next);
      const label =
        picked === null
          ? `Took the priority off “${it.title}”`
          : `Made “${it.title}” #${itemRank(it.id, next) ?? picked}`;
      recordAction(
        label,
        () => restoreItemOrder(previous),
        () => restoreItemOrder(next),
        { saved },
      );
      const err = await saved;
      // The rank of the order the model has now: the one saved, or after a failure the one last stored.
      setRank(itemRank(it.id));
      if (err !== null) writeFailed(errorText("Couldn't set the priority", err));
    },
    [acting, writeFailed],
  );

  const toggleTag = useCallback(
    async (tag: ChecklistTag, on: boolean) => {
      const it = current.current.item;
      if (!it) return;
      const previous = it.tags;
      acting();
      setItem({ ...it, tags: { ...(it.tags ?? {}), [tag]: on ? 'person' : 'off' } });
      const saving = setItemTag(it.id, tag, on);
      const label = CHECKLIST_TAGS.find((t) => t.tag === tag)!.label;
      const set = (value: boolean) => () => errorOf(setItemTag(it.id, tag, value));
      recordAction(`${on ? 'Tagged' : 'Untagged'} “${it.title}” ${label}`, set(!on), set(on), {
        saved: errorOf(saving),
      });
      const answer = await saving;
      // A quick second press is saved after this one: the model's tags have it over the map answered, and
      // after a failure the tags last stored, which need not be those before this press.
      const cached = cachedItem(it.id);
      const tags = cached ? cached.tags : 'error' in answer ? previous : answer.tags;
      setItem((i) => (i && i.id === it.id ? { ...i, tags } : i));
      if ('error' in answer) writeFailed(errorText("Couldn't change the tag", answer.error));
    },
    [acting, writeFailed],
  );

  const saveNote = useCallback(async () => {
    const { item: it, noteText: text } = current.current;
    if (!it || text.trim() === (it.note ?? '')) return;
    setNoteSaving(true);
    acting();
    const saving = setItemNote(it.id, text);
    const save = (note: string) => () => errorOf(setItemNote(it.id, note));
    recordAction(`Changed the note on “${it.title}”`, save(it.note ?? ''), save(text), { saved: errorOf(saving) });
    const place = `item:${it.id}:note`;
    const begun = userScope();
    const answer = await saving;
    setNoteSaving(false);
    if ('error' in answer) {
      // As for a rename: the note as sent is not the item's note. The words stay, here or when the item is
      // opened again, to be saved again.
      setItem((i) => (i && i.id === it.id && i.note === text ? { ...i, note: it.note } : i));
      unsavedTexts.keep(place, text, begun);
      writeFailed(errorText("Couldn't save the note", answer.error));
      return;
    }
    unsavedTexts.drop(place);
    setItem((i) => (i && i.id === it.id ? { ...i, note: answer.note } : i));
    setNoteText(answer.note ?? '');
    setRestored(false);
  }, [acting, writeFailed]);

  const archive = useCallback(
    async (ids: string[], on: boolean) => {
      if (ids.length === 0) return;
      acting();
      // Shown at once, and over loads until stored, by the alerts model.
      const saved = setArchived(ids, on);
      const n = ids.length;
      const label = `${on ? 'Archived' : 'Restored'} ${n === 1 ? 'an alert' : `${n} alerts`}`;
      const write =
        (value: boolean): Op =>
        () =>
          setArchived(ids, value);
      recordAction(label, write(!on), write(on), { saved });
      const err = await saved;
      if (err !== null) {
        writeFailed(errorText(on ? "Couldn't archive" : "Couldn't restore", err));
        void load();
      }
    },
    [acting, load, writeFailed],
  );

  const afterStep = useCallback(
    (r: UndoResult, prefix: string, redo: boolean) => {
      if (!r.entry) return;
      if (r.error !== null) {
        writeFailed(errorText(prefix, r.error));
        return;
      }
      if (redo && r.entry.kind === 'remove' && r.entry.ids.includes(id)) {
        leave();
        return;
      }
      noteItem.current = null;
      void load();
    },
    [id, leave, load, writeFailed],
  );
  // A button passes the entry it names; the keys take the newest.
  const undo = useCallback(
    async (named?: UndoEntry) => {
      acting();
      afterStep(await undoLast(named), "Couldn't undo that", false);
    },
    [acting, afterStep],
  );
  const redo = useCallback(
    async (named?: UndoEntry) => {
      acting();
      afterStep(await redoLast(named), "Couldn't redo that", true);
    },
    [acting, afterStep],
  );

  return {
    restored,
    restoredTitle: draft?.title !== undefined,
    item,
    alerts,
    computers,
    loaded,
    showPast,
    setShowPast,
    busy,
    error: error.text,
    /** Says what went wrong with something the user did here; it stays until the user acts again. */
    sayError: writeFailed,
    now,
    noteText,
    setNoteText,
    rank,
    noteSaving,
    editedTitle,
    setEditedTitle,
    renaming,
    startRename,
    cancelRename,
    finishRename,
    toggleDone,
    stillWorking,
    removeNow,
    pickRank,
    toggleTag,
    saveNote,
    archive,
    undo,
    redo,
  };
}
