// The checklist draws only what is in view: the project headers and item rows in the visible part of the
// scroll view and a margin around it, spacers for the rest. This is the DOM side of `windowing`: it
// measures the mounted headers and rows, follows the scroll position, keeps what the user looks at in
// place when heights above it turn out other than estimated, keeps the focused and the dragged entry
// mounted, gives the drags the positions they land over, and leads Tab into rows not yet mounted.
import { startTransition, useEffect, useLayoutEffect, useMemo, useReducer } from 'react';
import { flushSync } from 'react-dom';
import { Platform } from 'react-native';
import { runOnJS, useAnimatedReaction } from 'react-native-reanimated';

import { neighbourShift, type Layouts } from './dragMath';
import { refreshLayouts, type DragState } from './projectDrag';
import {
  HEADER_ESTIMATE,
  PROJECT_GAP,
  ROW_ESTIMATE,
  HEADER_PREFIX,
  headerKey,
  layoutOf,
  mountedUnits,
  planOf,
  projectLayouts,
  rowLayouts,
  samePlan,
  sameSlots,
  tabTarget,
  unitsIn,
  type Heights,
  type ListLayout,
  type Plan,
  type Section,
  type Span,
} from './windowing';

/**
 * Mounted beyond the visible part at the least, at once when scrolling gets there; and, when there is
 * time after a frame, a screen's height (at least `FAR_MIN`) on either side.
 */
export const NEAR = 250;
const FAR_MIN = 600;
/** The search field's and the intro's least heights, above a list that is not there yet. */
const SEARCH_MIN = 46;
const LINE_MIN = 19;
/** A project drag mounts again for every this many pixels the dragged project moves. */
const DRAG_STEP = 200;

const TABBABLE = '[tabindex], a[href], button, input, select, textarea';

/** An element as react-native-web gives it to a ref. */
type El = HTMLElement;
/** A project drag as the window follows it (not read from the drag's values while React renders). */
type ProjectDragView = { from: number; to: number; dy: number; layouts: Layouts } | null;

export class ListWindow {
  sections: readonly Section[] = [];
  headersFocusable = false;
  layout: ListLayout;
  plan: Plan;
  projectDrag: DragState | null = null;

  private measured = new Map<string, number>();
  private width = 0;
  private rerender: (sync: boolean) => void = () => {};
  private scroll: El | null = null;
  private list: El | null = null;
  private elements = new Map<string, El>();
  private keyOf = new WeakMap<Element, string>();
  private fresh = new Set<string>();
  private refs = new Map<string, (el: unknown) => void>();
  private observer: ResizeObserver | null = null;
  /** The scroll offset, the scroll view's height and the list's top in the scrolled content. */
  private view = { scrollTop: 0, height: 0, listTop: 0 };
  /**
   * The stretch of the list to mount around the visible part, in list coordinates; the one the last
   * render drew; and the one on screen (a render that yields to input may not have been committed yet).
   */
  private mounted = { from: 0, to: 0 };
  private drawing = this.mounted;
  private shown = this.mounted;
  private pins: { focus: string | null; tab: string | null; drag: string | null } = {
    focus: null,
    tab: null,
    drag: null,
  };
  private projectDragView: ProjectDragView = null;
  /**
   * What the user sees at the top: a unit and where its top was in the scrolled content. Content that
   * moves it (heights above it found other than estimated) is scrolled along; scrolling itself is not.
   */
  private anchor: { key: string; at: number } | null = null;
  private growing = false;
  private itemDrags = new Map<string, DragState>();

  constructor() {
    this.layout = layoutOf([], this.heights());
    this.plan = planOf(this.layout, []);
  }

  // --- the view's side ----------------------------------------------------------------------------

  connect(rerender: (sync: boolean) => void, projectDrag: DragState): void {
    this.rerender = rerender;
    this.projectDrag = projectDrag;
    projectDrag.layoutsOf.current = () => projectLayouts(this.layout);
  }

  /** New sections (a load, a move, a search): lay them out and plan at once, during the render. */
  setSections(sections: readonly Section[], headersFocusable: boolean): void {
    if (sections === this.sections && headersFocusable === this.headersFocusable) return;
    this.sections = sections;
    this.headersFocusable = headersFocusable;
    this.layout = layoutOf(sections, this.heights());
    // The first rows: only what shows (the margin follows after the frame).
    if (sections.length > 0 && this.mounted.to <= this.mounted.from) this.mounted = this.around(0);
    this.replan();
    if (this.refs.size > 2 * this.layout.keys.length + 64) {
      for (const key of this.refs.keys()) if (!this.layout.unit.has(key)) this.refs.delete(key);
    }
  }

  /** Called by each render: what it draws. */
  rendering(): Plan {
    this.drawing = this.mounted;
    return this.plan;
  }

  /**
   * A stable ref callback for the element of a unit (`headerKey`, `rowKey`). The element's box is the
   * unit's whole height in the list: spacing around it goes inside (padding), as no margin is measured.
   */
  track(key: string): (el: unknown) => void {
    let ref = this.refs.get(key);
    if (!ref) {
      ref = (el: unknown) => {
        const old = this.elements.get(key);
        if (old && old !== el) {
          this.observer?.unobserve(old);
          this.elements.delete(key);
        }
        if (el && typeof (el as El).getBoundingClientRect === 'function') {
          this.elements.set(key, el as El);
          this.keyOf.set(el as El, key);
          this.fresh.add(key);
        }
      };
      this.refs.set(key, ref);
    }
    return ref;
  }

  readonly listRef = (el: unknown): void => {
    if (this.list) {
      this.list.removeEventListener('focusin', this.onFocusIn);
      this.list.removeEventListener('focusout', this.onFocusOut);
      this.observer?.unobserve(this.list);
    }
    this.list = el && typeof (el as El).addEventListener === 'function' ? (el as El) : null;
    if (this.list) {
      this.list.addEventListener('focusin', this.onFocusIn);
      this.list.addEventListener('focusout', this.onFocusOut);
      this.observer?.observe(this.list);
    }
  };

  /** Starts following the scroll view's element; answers what stops it. */
  attach(scroll: El): () => void {
    this.scroll = scroll;
    // The window keeps the view in place itself, the same in every engine; the browser's own scroll
    // anchoring (where there is one) would move it a second time.
    scroll.style.setProperty('overflow-anchor', 'none');
    this.observer =
      typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => this.onResize(entries)) : null;
    this.observer?.observe(scroll);
    if (this.list) this.observer?.observe(this.list);
    for (const el of this.elements.values()) this.observer?.observe(el);
    scroll.addEventListener('scroll', this.onScroll, { passive: true });
    scroll.addEventListener('keydown', this.onKeyDown, true);
    return () => {
      scroll.removeEventListener('scroll', this.onScroll);
      scroll.removeEventListener('keydown', this.onKeyDown, true);
      this.observer?.disconnect();
      this.observer = null;
      this.scroll = null;
    };
  }

  /**
   * After each commit: measure what mounted or resized; when that moves the spacers, draw them again
   * first; then keep the view where it was, give a running drag the new positions and plan the margin.
   */
  afterCommit(): void {
    this.shown = this.drawing;
    if (!this.scroll) return;
    let changed = this.measure();
    const width = this.list?.clientWidth ?? 0;
    if (width !== this.width) {
      // Lines wrap differently: every height is an estimate again, and what is mounted is measured anew.
      if (this.width !== 0 && this.measured.size > 0) {
        this.measured.clear();
        for (const key of this.elements.keys()) this.fresh.add(key);
        this.measure();
        changed = true;
      }
      this.width = width;
    }
    this.readView();
    if (changed) this.layout = layoutOf(this.sections, this.heights());
    if (changed && this.replan()) {
      // Spacers to draw anew. Before the frame when what shows is not yet where the layout has it;
      // otherwise only spacers out of view change, which can wait for a render that yields.
      if (!this.onScreenAsLaidOut()) {
        this.rerender(true);
        return;
      }
      this.rerender(false);
    } else if (this.extend(0)) {
      this.rerender(true);
      return;
    }
    this.keepAnchor();
    this.refreshDrags();
    this.scheduleGrowth();
  }

  /** The positions a drag of the first `count` rows of the project `key` lands over. */
  rowLayouts(key: string, count: number) {
    const header = this.layout.unit.get(headerKey(key));
    return header === undefined ? {} : rowLayouts(this.layout, this.layout.project[header], count);
  }

  /** A project's item drag, for its positions and to follow a drag while rows mount. */
  registerItemDrag(key: string, drag: DragState): () => void {
    this.itemDrags.set(key, drag);
    drag.layoutsOf.current = () => this.rowLayouts(key, drag.count.value);
    return () => {
      if (this.itemDrags.get(key) === drag) this.itemDrags.delete(key);
    };
  }

  /** The unit a drag holds stays mounted wherever the list scrolls; null when the drag ends. */
  readonly pinDrag = (key: string | null): void => {
    this.pins.drag = key;
  };

  /** Where the project drag has the dragged project and its neighbours now, in steps of `DRAG_STEP`. */
  readonly showProjectDrag = (from: number, to: number, step: number): void => {
    const layouts = this.projectDrag?.layouts.value ?? {};
    this.projectDragView = from < 0 ? null : { from, to, dy: step * DRAG_STEP, layouts };
    if (this.replan()) flushSync(() => this.rerender(true));
  };

  // --- measuring and planning ------------------------------------------------------------------------

  /** The measured heights, and for the others the mean of the measured ones. */
  private heights(): Heights {
    let rows = 0;
    let rowSum = 0;
    let headers = 0;
    let headerSum = 0;
    for (const [key, h] of this.measured) {
      if (key.startsWith(HEADER_PREFIX)) {
        headers++;
        headerSum += h;
      } else {
        rows++;
        rowSum += h;
      }
    }
    return {
      measured: this.measured,
      row: rows ? rowSum / rows : ROW_ESTIMATE,
      header: headers ? headerSum / headers : HEADER_ESTIMATE,
    };
  }

  /** Reads the heights of the units that mounted or resized; answers whether any changed. */
  private measure(): boolean {
    let changed = false;
    for (const key of this.fresh) {
      const el = this.elements.get(key);
      if (!el) continue;
      this.observer?.observe(el);
      const h = el.getBoundingClientRect().height;
      // Nothing laid out (no layout engine), or scaled by a drag: keep what was known.
      if (h <= 0 || Math.abs(h - el.offsetHeight) > 1) continue;
      if (this.measured.get(key) !== h) {
        this.measured.set(key, h);
        changed = true;
      }
    }
    this.fresh.clear();
    return changed;
  }

  private readView(): void {
    const scroll = this.scroll;
    if (!scroll) return;
    let listTop = 0;
    if (this.list)
      listTop = this.list.getBoundingClientRect().top - scroll.getBoundingClientRect().top + scroll.scrollTop;
    else if (scroll.firstElementChild) {
      // No list yet: it will come after what the content holds now and the search field and intro that
      // come with it (at least a field and a line; a guess too low mounts a row too many).
      const content = scroll.firstElementChild as El;
      const below = content.offsetHeight - parseFloat(getComputedStyle(content).paddingBottom || '0');
      listTop = below + PROJECT_GAP + SEARCH_MIN + PROJECT_GAP + LINE_MIN + PROJECT_GAP;
    }
    this.view = { scrollTop: scroll.scrollTop, height: scroll.clientHeight, listTop };
  }

  /** The visible part of the list, in list coordinates. */
  private visible(): { top: number; bottom: number } {
    const top = this.view.scrollTop - this.view.listTop;
    const height = this.view.height || (typeof window === 'undefined' ? 0 : window.innerHeight);
    return { top, bottom: top + height };
  }

  private around(margin: number): { from: number; to: number } {
    const { top, bottom } = this.visible();
    return { from: top - margin, to: bottom + margin };
  }

  private far(): number {
    return Math.max(FAR_MIN, this.view.height);
  }

  /** Whether a mounted stretch ends within `margin` of the visible part where the list goes on. */
  private lacks(margin: number, { from, to } = this.mounted): boolean {
    const { top, bottom } = this.visible();
    return (top - margin < from && from > 0) || (bottom + margin > to && to < this.layout.total);
  }

  /**
   * When the mounted stretch lacks `margin` around the visible part, mounts that much, keeping what is
   * mounted within the far margin. Answers whether the plan changed.
   */
  private extend(margin: number): boolean {
    if (!this.lacks(margin)) return false;
    const want = this.around(margin);
    const keep = this.around(this.far());
    const old = this.mounted;
    const touching = old.to >= want.from && old.from <= want.to;
    this.mounted = touching
      ? { from: Math.max(Math.min(old.from, want.from), keep.from), to: Math.min(Math.max(old.to, want.to), keep.to) }
      : want;
    return this.replan();
  }

  private spans(): Span[] {
    const spans: Span[] = [this.mounted];
    const view = this.projectDragView;
    if (view) {
      const { layouts } = view;
      // The projects the dragged one reaches over (it may be taller than the screen) are measured as it
      // comes, so that it can pass them: their headers mount.
      const own = layouts[view.from];
      if (own) {
        const top = own.y + view.dy;
        spans.push({ from: top - DRAG_STEP - NEAR, to: top + own.h + DRAG_STEP + NEAR, headers: true });
      }
      // The dragged project and those stepping aside are drawn away from their places: mount what of
      // them shows where they are drawn, all along the way they slide.
      const { from, to } = this.mounted;
      for (let p = Math.min(view.from, view.to); p <= Math.max(view.from, view.to); p++) {
        const off = p === view.from ? view.dy : neighbourShift(layouts, view.from, view.to, p, PROJECT_GAP);
        const slack = p === view.from ? DRAG_STEP : 0;
        if (off !== 0)
          spans.push({ from: Math.min(from, from - off) - slack, to: Math.max(to, to - off) + slack, project: p });
      }
    }
    return spans;
  }

  /**
   * Whether the visible part is drawn as the current layout has it: every unit in it is drawn, the first
   * where the layout puts it, and the unit the user looked at has not moved.
   */
  private onScreenAsLaidOut(): boolean {
    const scroll = this.scroll;
    if (!scroll) return true;
    const { top, bottom } = this.visible();
    const range = unitsIn(this.layout, Math.max(0, top), bottom);
    if (!range) return true;
    for (let u = range[0]; u <= range[1]; u++) if (!this.elements.has(this.layout.keys[u])) return false;
    const first = this.elements.get(this.layout.keys[range[0]]);
    if (!first) return false;
    const drawnAt = first.getBoundingClientRect().top - scroll.getBoundingClientRect().top + scroll.scrollTop;
    if (Math.abs(drawnAt - (this.view.listTop + this.layout.top[range[0]])) >= 1) return false;
    return this.anchorMoved() === 0;
  }

  /** Plans again from the current layout; answers whether the plan changed. */
  private replan(): boolean {
    const pinned: number[] = [];
    for (const key of [this.pins.focus, this.pins.tab, this.pins.drag]) {
      const u = key === null ? undefined : this.layout.unit.get(key);
      if (u !== undefined) pinned.push(u);
    }
    const next = planOf(this.layout, mountedUnits(this.layout, this.spans(), pinned));
    if (samePlan(next, this.plan)) return false;
    // A card whose rows and spaces stay keeps its slots, so it does not render again.
    const old = new Map(this.plan.projects.map((p) => [p.index, p.slots]));
    for (const p of next.projects) {
      const slots = old.get(p.index);
      if (slots && sameSlots(slots, p.slots)) p.slots = slots;
    }
    this.plan = next;
    return true;
  }

  /** Mounts the far margin once the next frame is drawn, in a render that yields to input. */
  private scheduleGrowth(): void {
    if (this.growing || !this.lacks(this.far() / 2)) return;
    this.growing = true;
    const grow = () => {
      this.growing = false;
      if (!this.scroll) return;
      this.readView();
      if (this.extend(this.far())) this.rerender(false);
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(grow, 0));
    else setTimeout(grow, 0);
  }

  /** How far the unit at the top moved in the content since it was noted (0 when less than a pixel). */
  private anchorMoved(): number {
    const anchor = this.anchor;
    const u = anchor ? this.layout.unit.get(anchor.key) : undefined;
    if (!anchor || u === undefined) return 0;
    const moved = this.layout.top[u] + this.view.listTop - anchor.at;
    return Math.abs(moved) < 1 ? 0 : moved;
  }

  /** Scrolls by as much as the unit at the top moved, so what the user looks at stays where it was. */
  private keepAnchor(): void {
    const scroll = this.scroll;
    const moved = this.anchorMoved();
    if (scroll && moved !== 0) {
      scroll.scrollTop = Math.max(0, scroll.scrollTop + moved);
      this.view.scrollTop = scroll.scrollTop;
      if (this.projectDrag) this.projectDrag.list.scrollY.value = scroll.scrollTop;
    }
    this.noteAnchor();
  }

  private noteAnchor(): void {
    const { top } = this.visible();
    const range = top > 0 ? unitsIn(this.layout, top, top + 1) : null;
    this.anchor = range ? { key: this.layout.keys[range[0]], at: this.layout.top[range[0]] + this.view.listTop } : null;
  }

  /** Gives the drags that run the positions measured meanwhile. */
  private refreshDrags(): void {
    if (this.projectDrag) {
      refreshLayouts(this.projectDrag);
      if (this.projectDragView) this.projectDragView.layouts = this.projectDrag.layouts.value;
    }
    for (const drag of this.itemDrags.values()) refreshLayouts(drag);
  }

  // --- events ----------------------------------------------------------------------------------------

  private readonly onScroll = (): void => {
    this.readView();
    // What the user scrolled to is what stays put from now on.
    this.noteAnchor();
    // Drawn at once when what is on screen runs short, also when a render that would do it is pending.
    if (this.lacks(NEAR, this.shown)) {
      this.extend(NEAR);
      flushSync(() => this.rerender(true));
    } else this.scheduleGrowth();
  };

  private onResize(entries: ResizeObserverEntry[]): void {
    let dirty = false;
    for (const entry of entries) {
      const key = this.keyOf.get(entry.target);
      if (key === undefined) {
        // The scroll view or the list: another height to fill or another width to wrap in.
        dirty = true;
        continue;
      }
      const h = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
      if (Math.abs(h - (this.measured.get(key) ?? -1)) > 0.5) {
        this.fresh.add(key);
        dirty = true;
      }
    }
    if (dirty) this.rerender(false);
  }

  private unitOf(el: Element | null): string | null {
    for (let n = el; n && n !== this.list; n = n.parentElement) {
      const key = this.keyOf.get(n);
      if (key !== undefined && this.elements.get(key) === n) return key;
    }
    return null;
  }

  private readonly onFocusIn = (e: FocusEvent): void => {
    this.pins.focus = this.unitOf(e.target as Element);
    this.pins.tab = null;
  };

  private readonly onFocusOut = (e: FocusEvent): void => {
    const next = e.relatedTarget as Element | null;
    // The window losing the focus leaves the element the document's focused one, and gives it back the
    // focus when it returns: it stays mounted meanwhile.
    if (!next && document.activeElement === e.target) return;
    if (!next || !this.list?.contains(next)) this.pins.focus = null;
  };

  /** Where an element is in the list's order of units: its unit, or before (−1) or after the list. */
  private placeOf(el: Element): number {
    const units = this.layout.keys.length;
    const list = this.list;
    if (!list) return units;
    if (list.contains(el)) {
      const key = this.unitOf(el);
      return key === null ? units : (this.layout.unit.get(key) ?? units);
    }
    return list.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_PRECEDING ? -1 : units;
  }

  /** Tab and Shift+Tab reach the next row or header even when it is not mounted yet: it mounts first. */
  private readonly onKeyDown = (e: KeyboardEvent): void => {
    if (e.key !== 'Tab' || e.altKey || e.ctrlKey || e.metaKey || e.defaultPrevented || !this.scroll) return;
    const dir = e.shiftKey ? -1 : 1;
    const active = document.activeElement as El | null;
    const stops = tabStops(this.scroll);
    const i = active ? stops.indexOf(active) : -1;
    if (!active || i < 0) return;
    const units = this.layout.keys.length;
    const next = stops[i + dir];
    const to = next ? this.placeOf(next) : dir > 0 ? units : -1;
    const { first, project } = this.layout;
    const focusable = (u: number) => first[project[u]] !== u || this.headersFocusable;
    const target = tabTarget(units, focusable, this.placeOf(active), to, dir);
    if (target === null) return;
    e.preventDefault();
    const key = this.layout.keys[target];
    this.pins.tab = key;
    if (this.replan()) flushSync(() => this.rerender(true));
    const el = this.elements.get(key);
    const inside = el ? tabStops(el, true) : [];
    (dir > 0 ? inside[0] : inside[inside.length - 1])?.focus();
  };
}

/** The elements Tab stops at inside `root` (and `root` itself with `self`), in document order. */
function tabStops(root: El, self = false): El[] {
  const all = [...(self ? [root] : []), ...Array.from(root.querySelectorAll<El>(TABBABLE))];
  return all.filter(
    (el) =>
      el.matches(TABBABLE) && el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && el.getClientRects().length > 0,
  );
}

/**
 * The window of one checklist view. `scrollNode` answers the scroll view's element; `sections` are the
 * shown projects, whose headers take the focus when `headersFocusable`. The view draws `win.plan` and
 * gives each header and row `win.track(key)` as its ref.
 */
export function useListWindow(
  scrollNode: () => unknown,
  sections: readonly Section[],
  headersFocusable: boolean,
  projectDrag: DragState,
): ListWindow {
  const win = useMemo(() => new ListWindow(), []);
  const [, bump] = useReducer((n: number) => n + 1, 0);
  win.connect((sync) => (sync ? bump() : startTransition(bump)), projectDrag);
  win.setSections(sections, headersFocusable);
  win.rendering();

  useEffect(() => {
    if (Platform.OS !== 'web') return;
    const node = scrollNode();
    if (!node || typeof (node as El).addEventListener !== 'function') return;
    const detach = win.attach(node as El);
    win.afterCommit();
    return detach;
  }, [win, scrollNode]);

  useLayoutEffect(() => win.afterCommit());

  const { from, to, dy } = projectDrag;
  useAnimatedReaction(
    () => (from.value < 0 ? '' : `${from.value}>${to.value}>${Math.round(dy.value / DRAG_STEP)}`),
    (value, previous) => {
      if (value === previous || previous === null) return;
      runOnJS(win.showProjectDrag)(from.value, to.value, Math.round(dy.value / DRAG_STEP));
    },
  );
  return win;
}
