// The checklist: its model, undo history, drag to reorder, the view on the home screen and the item screen.
export * from './order';
export * from './wording';
export {
  CHECKED_DAYS,
  ITEM_NOTE_MAX,
  ITEM_TITLE_MAX,
  cachedChecklist,
  cachedItem,
  cachedItemAlerts,
  cachedItemOrder,
  clearChecklist,
  dismissSuggestion,
  itemRank,
  loadChecklist,
  loadItemAlerts,
  loadItemOrder,
  loadProjectOrder,
  placedItemOrder,
  removeChecked,
  renameItem,
  saveItemOrder,
  saveProjectOrder,
  setChecked,
  setItemNote,
  setItemTag,
  type PendingCheck,
} from './model';
export {
  BAR_MS,
  UNDO_MS,
  deferRemoval,
  hideUndoBar,
  recordAction,
  recordCheck,
  redoLast,
  undoLast,
  withoutHidden,
  type UndoEntry,
  type UndoResult,
} from './undo';
export { useUndoBar, useUndoKey, useUndoStacks } from './useUndo';
export { UndoBar } from './UndoBar';
export {
  DragScrollView,
  DraggableItem,
  DraggableProject,
  EDGE,
  MAX_SPEED,
  edgeSpeed,
  targetIndex,
  useItemDrag,
  useProjectDrag,
  type DragState,
  type ScrollState,
} from './projectDrag';
export { ChecklistView, type ChecklistViewProps } from './ChecklistView';
export { PriorityChips, RankBadge, TagChips, rankColors } from './chips';
export { ChecklistSearch } from './ChecklistSearch';
export { ItemScreen } from './ItemScreen';
