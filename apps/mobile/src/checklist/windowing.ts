// The arithmetic of drawing only what is in view: where every project header and item row of the checklist
// lies (measured heights where known, an estimate elsewhere), which of them to mount for a scroll
// position, the spacers that stand in for the rest, the positions a drag lands over, and where Tab goes
// when the element it should reach is not mounted. Pure; the view's DOM side is `useListWindow`.
import type { Layouts } from './dragMath';

/** Space between two projects, and between a project's header and its card. */
export const PROJECT_GAP = 16;
export const HEADER_GAP = 6;
/** Heights assumed before anything was measured: a one-line title over its detail line; a header. */
export const ROW_ESTIMATE = 64;
export const HEADER_ESTIMATE = 22;

/** One project as the list draws it: its key and its rows' ids, in their order. */
export type Section = { key: string; rows: readonly string[] };

/** Measured heights by unit key (`headerKey`, `rowKey`), and what unmeasured units are taken to be. */
export type Heights = { measured: ReadonlyMap<string, number>; row: number; header: number };

export const HEADER_PREFIX = 'p\u0000';
export const headerKey = (project: string) => HEADER_PREFIX + project;
export const rowKey = (id: string) => `r\u0000${id}`;

/**
 * Every unit of the list in order (each project's header, then its rows) with its top and height in list
 * coordinates (0 is the top of the first header). Unit `first[p]` is project p's header; `first[P]` is
 * the number of units.
 */
export type ListLayout = {
  sections: readonly Section[];
  first: Int32Array;
  keys: string[];
  top: Float64Array;
  height: Float64Array;
  /** The unit of each key. */
  unit: Map<string, number>;
  /** The project of each unit. */
  project: Int32Array;
  projectTop: Float64Array;
  projectHeight: Float64Array;
  total: number;
};

export function layoutOf(sections: readonly Section[], heights: Heights): ListLayout {
  const P = sections.length;
  const first = new Int32Array(P + 1);
  let units = 0;
  for (let p = 0; p < P; p++) {
    first[p] = units;
    units += 1 + sections[p].rows.length;
  }
  first[P] = units;
  const keys = new Array<string>(units);
  const top = new Float64Array(units);
  const height = new Float64Array(units);
  const project = new Int32Array(units);
  const unit = new Map<string, number>();
  const projectTop = new Float64Array(P);
  const projectHeight = new Float64Array(P);
  let y = 0;
  let u = 0;
  const place = (key: string, estimate: number, p: number) => {
    const h = heights.measured.get(key);
    keys[u] = key;
    top[u] = y;
    height[u] = h ?? estimate;
    project[u] = p;
    unit.set(key, u);
    y += height[u];
    u++;
  };
  for (let p = 0; p < P; p++) {
    if (p > 0) y += PROJECT_GAP;
    projectTop[p] = y;
    place(headerKey(sections[p].key), heights.header, p);
    y += HEADER_GAP;
    for (const id of sections[p].rows) place(rowKey(id), heights.row, p);
    projectHeight[p] = y - projectTop[p];
  }
  return { sections, first, keys, top, height, unit, project, projectTop, projectHeight, total: y };
}

/** The first and last unit that reach into [from, to) (list coordinates), or null when none does. */
export function unitsIn(
  layout: ListLayout,
  from: number,
  to: number,
  lo = 0,
  hi = layout.keys.length,
): [number, number] | null {
  if (to <= from || hi <= lo) return null;
  const { top, height } = layout;
  // First unit whose bottom is below `from`.
  let a = lo;
  let b = hi;
  while (a < b) {
    const m = (a + b) >> 1;
    if (top[m] + height[m] > from) b = m;
    else a = m + 1;
  }
  const start = a;
  // First unit whose top is at or below `to`.
  b = hi;
  while (a < b) {
    const m = (a + b) >> 1;
    if (top[m] >= to) b = m;
    else a = m + 1;
  }
  return start < a ? [start, a - 1] : null;
}

/**
 * A stretch of list coordinates to mount; with `project`, only that project's units in it; with
 * `headers`, only the headers of the projects that reach into it.
 */
export type Span = { from: number; to: number; project?: number; headers?: boolean };

/**
 * The units to mount, in order: those reaching into any span, the pinned ones, and the header of every
 * project that has anything mounted (a project is drawn with its header).
 */
export function mountedUnits(layout: ListLayout, spans: readonly Span[], pinned: Iterable<number>): number[] {
  const chosen = new Set<number>();
  for (const s of spans) {
    if (s.headers) {
      for (let p = 0; p < layout.sections.length; p++) {
        const top = layout.projectTop[p];
        if (top < s.to && top + layout.projectHeight[p] > s.from) chosen.add(layout.first[p]);
      }
      continue;
    }
    const lo = s.project === undefined ? 0 : layout.first[s.project];
    const hi = s.project === undefined ? layout.keys.length : layout.first[s.project + 1];
    const range = unitsIn(layout, s.from, s.to, lo, hi);
    if (range) for (let u = range[0]; u <= range[1]; u++) chosen.add(u);
  }
  for (const u of pinned) if (u >= 0 && u < layout.keys.length) chosen.add(u);
  for (const u of [...chosen]) chosen.add(layout.first[layout.project[u]]);
  return [...chosen].sort((a, b) => a - b);
}

/** In a project's card: a mounted row (its index in the section) or the space of rows not mounted. */
export type Slot = { row: number } | { space: number; key: string };
/** A mounted project: its index, and its card's rows and spaces. */
export type PlannedProject = { index: number; slots: Slot[] };
/**
 * What the list draws: the mounted projects in order, the space before each (standing in for the projects
 * not mounted; 0 for none) and the space after the last.
 */
export type Plan = { projects: PlannedProject[]; before: number[]; after: number };

export function planOf(layout: ListLayout, units: readonly number[]): Plan {
  const { first, top, height, projectTop, projectHeight } = layout;
  const projects: PlannedProject[] = [];
  const before: number[] = [];
  let i = 0;
  let bottom = -PROJECT_GAP; // the bottom of the last mounted project
  while (i < units.length) {
    const p = layout.project[units[i]];
    const header = first[p];
    const cardTop = top[header] + height[header] + HEADER_GAP;
    const slots: Slot[] = [];
    let y = cardTop;
    for (; i < units.length && layout.project[units[i]] === p; i++) {
      const u = units[i];
      if (u === header) continue;
      if (top[u] > y + 0.5) slots.push({ space: top[u] - y, key: `\u0000${u}` });
      slots.push({ row: u - header - 1 });
      y = top[u] + height[u];
    }
    const end = projectTop[p] + projectHeight[p];
    if (end > y + 0.5) slots.push({ space: end - y, key: '\u0000end' });
    // Between two mounted projects lie the gap after the first, the projects not mounted with their gaps,
    // and the gap before the second; the space stands for what is between the two gaps.
    const space = projectTop[p] - bottom - 2 * PROJECT_GAP;
    before.push(space > 0.5 ? space : 0);
    projects.push({ index: p, slots });
    bottom = end;
  }
  const after = projects.length === 0 ? layout.total : layout.total - bottom - PROJECT_GAP;
  return { projects, before, after: after > 0.5 ? after : 0 };
}

/** Whether two plans draw the same; a plan equal to the last keeps the last, so nothing renders again. */
export function samePlan(a: Plan, b: Plan): boolean {
  if (a.after !== b.after || a.projects.length !== b.projects.length) return false;
  return a.projects.every((p, i) => {
    const q = b.projects[i];
    return p.index === q.index && a.before[i] === b.before[i] && sameSlots(p.slots, q.slots);
  });
}

export function sameSlots(a: readonly Slot[], b: readonly Slot[]): boolean {
  return (
    a.length === b.length &&
    a.every((s, i) => {
      const t = b[i];
      return 'row' in s ? 'row' in t && s.row === t.row : 'space' in t && s.space === t.space && s.key === t.key;
    })
  );
}

/**
 * The positions a drag of projects lands over: every project at its place in the list, measured or
 * estimated as its spacer is, so that entries never measured (after a jump or a new width) count where
 * they are drawn.
 */
export function projectLayouts(layout: ListLayout): Layouts {
  const out: Layouts = {};
  for (let p = 0; p < layout.sections.length; p++) out[p] = { y: layout.projectTop[p], h: layout.projectHeight[p] };
  return out;
}

/** The positions a drag of project p's first `count` rows lands over, measured or estimated. */
export function rowLayouts(layout: ListLayout, p: number, count: number): Layouts {
  const out: Layouts = {};
  const header = layout.first[p];
  const n = Math.min(count, layout.first[p + 1] - header - 1);
  for (let i = 0; i < n; i++) {
    const u = header + 1 + i;
    out[i] = { y: layout.top[u], h: layout.height[u] };
  }
  return out;
}

/**
 * Where Tab (dir 1) or Shift+Tab (dir -1) must go when the browser's next stop would skip units that are
 * not mounted. `from` is the unit that has the focus and `to` the unit of the browser's next stop (−1 for
 * a place before the list, the number of units for one after it). Answers the first unit between them that
 * can take the focus, which is then not mounted (else the browser's next stop would be in it), or null.
 */
export function tabTarget(
  units: number,
  focusable: (unit: number) => boolean,
  from: number,
  to: number,
  dir: 1 | -1,
): number | null {
  if ((to - from) * dir <= 0) return null;
  for (let u = from + dir; u !== to && u >= 0 && u < units; u += dir) if (focusable(u)) return u;
  return null;
}
