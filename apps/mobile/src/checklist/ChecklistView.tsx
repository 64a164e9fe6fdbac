// The checklist on the home screen's Checklist tab: search, the items by project in the user's order,
// drag handles, footer actions and the undo bar.
import { memo, useCallback, type ReactNode } from 'react';
import { Pressable, StyleSheet, Text, View } from 'react-native';

import type { ChecklistItem } from '@/backend';
import { Notice, clipsFocus, pageWidth, useColors } from '@/ui';

import { ChecklistSearch } from './ChecklistSearch';
import { ItemRow } from './ItemRow';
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
import { themedStyles } from './themed';
import { UndoBar } from './UndoBar';
import { useChecklistView } from './useChecklistView';
import { useUndoKey, useUndoStacks } from './useUndo';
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

type CardProps = {
  group: ProjectGroup;
  projectDrag: DragState;
  searching: boolean;
  now: number;
  onDragging: (on: boolean) => void;
  onMoveItem: (group: ProjectGroup, from: number, to: number) => void;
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
  onMove: (from: number, to: number) => void;
  onDragging: (on: boolean) => void;
  onToggle: (item: ChecklistItem) => void;
  onRemove: (item: ChecklistItem) => void;
};

// Memoised, so that a drag's target changing or one item changing renders only the rows concerned.
const OpenRow = memo(function OpenRow({ item, rank, index, count, target, drag, ...rest }: OpenRowProps) {
  const { now, last, onMove, onDragging, onToggle, onRemove } = rest;
  return (
    <DraggableItem
      drag={drag}
      index={index}
      count={count}
      target={target}
      name={item.title}
      onMove={onMove}
      onDragging={onDragging}
    >
      {(handle) => (
        <ItemRow
          item={item}
          rank={rank}
          now={now}
          last={last}
          handle={handle ?? undefined}
          onToggle={onToggle}
          onRemove={onRemove}
        />
      )}
    </DraggableItem>
  );
});

const ProjectCard = memo(function ProjectCard(props: CardProps) {
  const { group, projectDrag, searching, now, onDragging, onMoveItem, onToggle, onRemove } = props;
  const t = useCardStyles();
  const key = group.items.map((i) => i.id).join(',');
  const drag = useItemDrag(projectDrag, key, group.open);
  const target = useDragTarget(drag);
  const onMove = useCallback((from: number, to: number) => onMoveItem(group, from, to), [onMoveItem, group]);
  const last = group.items.length - 1;
  return (
    <View style={[styles.card, t.card]} {...clipsFocus}>
      {group.items.map((item, i) =>
        searching || i >= group.open ? (
          <ItemRow
            key={item.id}
            item={item}
            rank={group.ranks[item.id]}
            now={now}
            last={i === last}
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
            onMove={onMove}
            onDragging={onDragging}
            onToggle={onToggle}
            onRemove={onRemove}
          />
        ),
      )}
    </View>
  );
});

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
  const t = useCardStyles();
  const v = useChecklistView(refreshKey);
  const stacks = useUndoStacks();
  useUndoKey(v.undo, v.redo);
  const shown = v.shownGroups;
  const projectKey = shown.map((g) => g.project ?? '').join('\n');
  const projectCount = v.searching ? 1 : shown.length;
  const { drag, scrollRef } = useProjectDrag(projectKey, projectCount);
  const { moveProject, remove } = v;
  const onMoveProject = useCallback((from: number, to: number) => moveProject(shown, from, to), [moveProject, shown]);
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
          {shown.map((group, index) => (
            <DraggableProject
              key={group.project ?? '\u0000'}
              drag={drag}
              index={index}
              count={projectCount}
              name={projectName(group.project)}
              onMove={onMoveProject}
              onDragging={v.onDragging}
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
                projectDrag={drag}
                searching={v.searching}
                now={v.now}
                onDragging={v.onDragging}
                onMoveItem={v.moveItem}
                onToggle={v.toggle}
                onRemove={onRemove}
              />
            </DraggableProject>
          ))}
          {shown.length > 0 && !v.searching && (
            <View style={styles.footer}>
              {(stacks.undo || stacks.redo) && (
                <View style={styles.footerRow}>
                  {stacks.undo && (
                    <FooterLink label={`Undo: ${stacks.undo.label}`} color={c.tint} onPress={() => void v.undo()} />
                  )}
                  {stacks.redo && <FooterLink label="Redo" color={c.tint} onPress={() => void v.redo()} />}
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
      <UndoBar bottom={bottomInset} onUndo={() => void v.undo()} onRedo={() => void v.redo()} />
    </View>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1 },
  content: { padding: 16 },
  column: { gap: 16 },
  note: { fontSize: 14, lineHeight: 19 },
  empty: { fontSize: 16, lineHeight: 22, textAlign: 'center', marginTop: 40, marginHorizontal: 8 },
  card: { borderRadius: 12, overflow: 'hidden' },
  projectName: { fontSize: 13 },
  footer: { alignItems: 'center', gap: 12 },
  footerRow: { flexDirection: 'row', gap: 20, maxWidth: '100%' },
  footerLink: { paddingVertical: 4, flexShrink: 1 },
  footerText: { fontSize: 14 },
});
