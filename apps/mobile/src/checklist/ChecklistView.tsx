// The checklist on the home screen's Checklist tab: search, the items by project in the user's order,
// drag handles, footer actions and the undo bar. Only the projects and rows in view and a margin around
// them are mounted (`useListWindow`); spacers hold the place of the others.
import { Fragment, memo, useCallback, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { ChecklistItem } from '@/backend';
import { Notice, clipsFocus, pageWidth, themedStyles, useColors } from '@/ui';

import { ChecklistSearch } from './ChecklistSearch';
import { ItemRow, rowTimes, sameRow } from './ItemRow';
import { CHECKED_DAYS } from './model';
import type { ProjectGroup } from './order';
import {
  DragScrollView,
  DraggableItem,
  DraggableProject,
  useDragTarget,
  useItemDrag,
  useProjectDrag,
  type DragState,
} from './projectDrag';
import { UndoBar } from './UndoBar';
import { useChecklistView } from './useChecklistView';
import { useListWindow, type ListWindow } from './useListWindow';
import { useUndoKey, useUndoStacks } from './useUndo';
import { headerKey, rowKey, type Slot } from './windowing';
import { projectName } from './wording';

export type ChecklistViewProps = {
  header?: ReactNode;
  refreshKey?: number;
  empty?: ReactNode;
  bottomInset?: number;
};

const useCardStyles = themedStyles((c) => ({
  card: { backgroundColor: c.card },
  projectName: { color: c.secondary },
}));

const INTRO =
  `What your sessions are working on, by project. The AI marks items that look done, but only you mark ` +
  `them done; done items are removed ${CHECKED_DAYS} days later, or at once with Remove.`;
const DRAG_HINT = ' Drag an item by \u283F to rank it in its project; the top three get #1, #2 and #3.';
const EMPTY =
  'Nothing yet. After a session’s first alert, the coding agent on its computer reads it and puts the work ' +
  'here, with sessions on the same task sharing an item. Questions and quick chores stay off. Only you check items off.';

/** A project's key in the list: its name, or a key no name can be for items without one. */
const sectionKey = (project: ProjectGroup['project']) => project ?? '\u0000';

type CardProps = {
  group: ProjectGroup;
  /** The rows of the card that are mounted, and the space of the others. */
  slots: readonly Slot[];
  win: ListWindow;
  projectDrag: DragState;
  searching: boolean;
  now: number;
  onDragging: (on: boolean) => void;
  onMoveItem: (group: ProjectGroup, from: number, to: number, announced?: boolean) => void;
  onToggle: (item: ChecklistItem) => void;
  onRemove: (item: ChecklistItem) => void;
};

type OpenRowProps = {
  item: ChecklistItem;
  rank: number | undefined;
  index: number;
  count: number;
  target: number;
  drag: DragState;
  now: number;
  last: boolean;
  win: ListWindow;
  onMove: (from: number, to: number, announced?: boolean) => void;
  onDragging: (on: boolean) => void;
  onToggle: (item: ChecklistItem) => void;
  onRemove: (item: ChecklistItem) => void;
};

// Memoised, so that a drag's target changing or one item changing renders only the rows concerned.
const OpenRow = memo(function OpenRow({ item, rank, index, count, target, drag, win, ...rest }: OpenRowProps) {
  const { now, last, onMove, onDragging, onToggle, onRemove } = rest;
  // The row a drag holds stays mounted while the list scrolls under it.
  const dragging = useCallback(
    (on: boolean) => {
      win.pinDrag(on ? rowKey(item.id) : null);
      onDragging(on);
    },
    [win, item.id, onDragging],
  );
  return (
    <DraggableItem
      drag={drag}
      index={index}
      count={count}
      target={target}
      name={item.title}
      onMove={onMove}
      onDragging={dragging}
    >
      {(handle, shell) => (
        <ItemRow
          item={item}
          rank={rank}
          now={now}
          last={last}
          handle={handle ?? undefined}
          shell={shell}
          rowRef={win.track(rowKey(item.id))}
          onToggle={onToggle}
          onRemove={onRemove}
        />
      )}
    </DraggableItem>
  );
}, sameRow);

/**
 * Whether a project draws the same: the same values, where a new time (every load sets one) counts only
 * when it changes the texts of one of its mounted rows.
 */
function sameCard(a: CardProps, b: CardProps): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof CardProps)[]);
  for (const k of keys) if (k !== 'now' && a[k] !== b[k]) return false;
  if (a.now === b.now) return true;
  const { items } = b.group;
  return b.slots.every((s) => !('row' in s) || rowTimes(items[s.row], a.now) === rowTimes(items[s.row], b.now));
}

const ProjectCard = memo(function ProjectCard(props: CardProps) {
  const { group, slots, win, projectDrag, searching, now, onDragging, onMoveItem, onToggle, onRemove } = props;
  const t = useCardStyles();
  const key = group.items.map((i) => i.id).join(',');
  const drag = useItemDrag(projectDrag, key, group.open);
  const project = sectionKey(group.project);
  useLayoutEffect(() => win.registerItemDrag(project, drag), [win, project, drag]);
  const target = useDragTarget(drag);
  // The latest group, so that the rows keep one move handler.
  const latest = useRef(group);
  latest.current = group;
  const onMove = useCallback(
    (from: number, to: number, announced?: boolean) => onMoveItem(latest.current, from, to, announced),
    [onMoveItem],
  );
  const last = group.items.length - 1;
  return (
    <View style={[styles.card, t.card]} {...clipsFocus}>
      {slots.map((slot) => {
        if ('space' in slot) return <View key={slot.key} style={{ height: slot.space }} />;
        const i = slot.row;
        const item = group.items[i];
        return searching || i >= group.open ? (
          <ItemRow
            key={item.id}
            item={item}
            rank={group.ranks[item.id]}
            now={now}
            last={i === last}
            rowRef={win.track(rowKey(item.id))}
            onToggle={onToggle}
            onRemove={onRemove}
          />
        ) : (
          <OpenRow
            key={item.id}
            item={item}
            rank={group.ranks[item.id]}
            index={i}
            count={group.open}
            target={target !== null && target.from === i ? target.to : -1}
            drag={drag}
            now={now}
            last={i === last}
            win={win}
            onMove={onMove}
            onDragging={onDragging}
            onToggle={onToggle}
            onRemove={onRemove}
          />
        );
      })}
    </View>
  );
}, sameCard);

type SectionProps = Omit<CardProps, 'projectDrag'> & {
  index: number;
  count: number;
  projectDrag: DragState;
  onMoveProject: (from: number, to: number, announced?: boolean) => void;
};

/** A project: its header (the handle of project drags) and its card. Memoised like its rows. */
const ProjectSection = memo(function ProjectSection(props: SectionProps) {
  const { group, index, count, win, projectDrag, onMoveProject, onDragging } = props;
  const t = useCardStyles();
  const key = sectionKey(group.project);
  // The project a drag holds keeps its header mounted while the list scrolls under it.
  const dragging = useCallback(
    (on: boolean) => {
      win.pinDrag(on ? headerKey(key) : null);
      onDragging(on);
    },
    [win, key, onDragging],
  );
  return (
    <DraggableProject
      drag={projectDrag}
      index={index}
      count={count}
      name={projectName(group.project)}
      onMove={onMoveProject}
      onDragging={dragging}
      headerRef={win.track(headerKey(key))}
      header={
        <>
          <Text style={[styles.projectName, t.projectName]}>{projectName(group.project).toUpperCase()}</Text>
          <Text style={[styles.projectName, t.projectName]}>
            {group.open === 0 ? 'All done' : `${group.open} open`}
          </Text>
        </>
      }
    >
      <ProjectCard
        group={group}
        slots={props.slots}
        win={win}
        projectDrag={projectDrag}
        searching={props.searching}
        now={props.now}
        onDragging={onDragging}
        onMoveItem={props.onMoveItem}
        onToggle={props.onToggle}
        onRemove={props.onRemove}
      />
    </DraggableProject>
  );
}, sameCard);

function FooterLink({ label, color, onPress }: { label: string; color: string; onPress: () => void }) {
  return (
    <Pressable accessibilityRole="button" hitSlop={8} onPress={onPress} style={styles.footerLink}>
      <Text numberOfLines={1} adjustsFontSizeToFit style={[styles.footerText, { color }]}>
        {label}
      </Text>
    </Pressable>
  );
}

export function ChecklistView({ header, refreshKey, empty, bottomInset = 0 }: ChecklistViewProps) {
  const c = useColors();
  const v = useChecklistView(refreshKey);
  const stacks = useUndoStacks();
  useUndoKey(v.undo, v.redo);
  const shown = v.shownGroups;
  const projectKey = shown.map((g) => g.project ?? '').join('\n');
  const projectCount = v.searching ? 1 : shown.length;
  const { drag, scrollRef } = useProjectDrag(projectKey, projectCount);
  const sections = useMemo(
    () => shown.map((g) => ({ key: sectionKey(g.project), rows: g.items.map((i) => i.id) })),
    [shown],
  );
  const win = useListWindow(scrollRef, sections, projectCount > 1, drag);
  const { plan } = win;
  const { moveProject, remove } = v;
  // The latest groups, so that every project keeps one move handler.
  const latest = useRef(shown);
  latest.current = shown;
  const onMoveProject = useCallback(
    (from: number, to: number, announced?: boolean) => moveProject(latest.current, from, to, announced),
    [moveProject],
  );
  const onRemove = useCallback((item: ChecklistItem) => remove([item]), [remove]);
  const onContentSize = useCallback((_: number, h: number) => (drag.list.contentH.value = h), [drag]);

  let note: ReactNode = null;
  if (v.searching) {
    const n = shown.reduce((sum, g) => sum + g.items.length, 0);
    note =
      shown.length === 0
        ? `Nothing on the checklist matches “${v.query.trim()}”.`
        : `${n} matching item${n === 1 ? '' : 's'}. Clear the search to drag items.`;
  } else if (v.loaded && v.groups.length === 0) {
    note = empty ?? <Text style={[styles.empty, { color: c.secondary }]}>{EMPTY}</Text>;
  } else if (v.groups.length > 0) {
    const hint = v.itemOrder.length === 0 && shown.some((g) => g.open > 1);
    note = INTRO + (hint ? DRAG_HINT : '');
  }

  return (
    <View style={[styles.root, { backgroundColor: c.background }]}>
      <DragScrollView
        ref={scrollRef}
        scrollEnabled={!v.dragging}
        onContentSizeChange={onContentSize}
        style={{ backgroundColor: c.background }}
        contentContainerStyle={[styles.content, { paddingBottom: 16 + bottomInset }]}
      >
        <View style={[pageWidth, styles.column]}>
          {header}
          {v.error !== null && <Notice tone="error">{v.error}</Notice>}
          {v.groups.length > 0 && <ChecklistSearch query={v.query} onChange={v.setQuery} />}
          {typeof note === 'string' ? <Text style={[styles.note, { color: c.secondary }]}>{note}</Text> : note}
          {shown.length > 0 && (
            <View ref={win.listRef} style={styles.list}>
              {plan.projects.map(({ index, slots }, i) => {
                const group = shown[index];
                const key = sectionKey(group.project);
                return (
                  <Fragment key={key}>
                    {plan.before[i] > 0 && <View style={{ height: plan.before[i] }} />}
                    <ProjectSection
                      group={group}
                      index={index}
                      count={projectCount}
                      slots={slots}
                      win={win}
                      projectDrag={drag}
                      searching={v.searching}
                      now={v.now}
                      onMoveProject={onMoveProject}
                      onDragging={v.onDragging}
                      onMoveItem={v.moveItem}
                      onToggle={v.toggle}
                      onRemove={onRemove}
                    />
                  </Fragment>
                );
              })}
              {plan.after > 0 && <View style={{ height: plan.after }} />}
            </View>
          )}
          {shown.length > 0 && !v.searching && (
            <View style={styles.footer}>
              {(stacks.undo || stacks.redo) && (
                <View style={styles.footerRow}>
                  {stacks.undo && (
                    <FooterLink
                      label={`Undo: ${stacks.undo.label}`}
                      color={c.tint}
                      onPress={() => void v.undo(stacks.undo ?? undefined)}
                    />
                  )}
                  {stacks.redo && (
                    <FooterLink label="Redo" color={c.tint} onPress={() => void v.redo(stacks.redo ?? undefined)} />
                  )}
                </View>
              )}
              {v.doneItems.length > 0 && (
                <FooterLink
                  label={v.doneItems.length === 1 ? 'Remove the done item' : `Remove ${v.doneItems.length} done items`}
                  color={c.tint}
                  onPress={() => v.remove(v.doneItems)}
                />
              )}
              {shown.some((g) => Object.keys(g.ranks).length > 0) && (
                <FooterLink label="Clear item priorities" color={c.secondary} onPress={v.clearPriorities} />
              )}
              <FooterLink label="Clear checklist" color={c.secondary} onPress={v.clearAll} />
            </View>
          )}
        </View>
      </DragScrollView>
      <UndoBar bottom={bottomInset} onUndo={(e) => void v.undo(e)} onRedo={(e) => void v.redo(e)} />
    </View>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1 },
  content: { padding: 16 },
  column: { gap: 16 },
  list: { gap: 16 },
  note: { fontSize: 14, lineHeight: 19 },
  empty: { fontSize: 16, lineHeight: 22, textAlign: 'center', marginTop: 40, marginHorizontal: 8 },
  card: { borderRadius: 12, overflow: 'hidden' },
  projectName: { fontSize: 13 },
  footer: { alignItems: 'center', gap: 12 },
  footerRow: { flexDirection: 'row', gap: 20, maxWidth: '100%' },
  footerLink: { paddingVertical: 4, flexShrink: 1 },
  footerText: { fontSize: 14 },
});
