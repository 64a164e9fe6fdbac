import { landingOffset, targetIndex } from '../dragMath';
import {
  HEADER_GAP,
  PROJECT_GAP,
  headerKey,
  layoutOf,
  mountedUnits,
  planOf,
  projectLayouts,
  rowKey,
  rowLayouts,
  tabTarget,
  type ListLayout,
  type Plan,
  type Section,
} from '../windowing';

/** Projects A, B, C, ... with the given numbers of rows, named a0, a1, ..., b0, ... */
function sections(...counts: number[]): Section[] {
  return counts.map((n, p) => {
    const name = String.fromCharCode(97 + p);
    return { key: name.toUpperCase(), rows: Array.from({ length: n }, (_, i) => `${name}${i}`) };
  });
}

/** Headers 20 and rows 50 measured (for the keys given, or all), 60 and 30 assumed for the others. */
function layout(secs: Section[], measured: string[] | 'all' = 'all'): ListLayout {
  const all = secs.flatMap((s) => [headerKey(s.key), ...s.rows.map(rowKey)]);
  const keys = measured === 'all' ? all : measured;
  const heights = new Map(keys.map((k) => [k, k.startsWith('p') ? 20 : 50]));
  return layoutOf(secs, { measured: heights, row: 60, header: 30 });
}

const names = (l: ListLayout, units: readonly number[]) => units.map((u) => l.keys[u].slice(2));

/**
 * Lays out what a plan draws as the list's column would (gaps of 16 between its children, 6 between a
 * header and its card, rows touching) and answers the top of each drawn unit, and the column's height.
 */
function drawn(l: ListLayout, plan: Plan): { tops: Map<string, number>; height: number } {
  const tops = new Map<string, number>();
  const children: number[] = []; // heights of the column's children
  let y = 0;
  const place = (h: number) => {
    if (children.length) y += PROJECT_GAP;
    children.push(h);
    const at = y;
    y += h;
    return at;
  };
  plan.projects.forEach(({ index, slots }, i) => {
    if (plan.before[i] > 0) place(plan.before[i]);
    const header = l.first[index];
    const card = slots.reduce((sum, s) => sum + ('row' in s ? l.height[header + 1 + s.row] : s.space), 0);
    const top = place(l.height[header] + HEADER_GAP + card);
    tops.set(l.keys[header].slice(2), top);
    let r = top + l.height[header] + HEADER_GAP;
    for (const s of slots) {
      if ('row' in s) tops.set(l.keys[header + 1 + s.row].slice(2), r);
      r += 'row' in s ? l.height[header + 1 + s.row] : s.space;
    }
  });
  if (plan.after > 0) place(plan.after);
  return { tops, height: y };
}

describe('layoutOf', () => {
  it('places headers and rows with measured heights, and the estimates for the rest', () => {
    const l = layout(sections(2, 1), [headerKey('A'), rowKey('a0')]);
    // A's header 20, a0 50, a1 assumed 60; B's header assumed 30, b0 60.
    expect([...l.top]).toEqual([0, 26, 76, 152, 188]);
    expect([...l.height]).toEqual([20, 50, 60, 30, 60]);
    expect([...l.projectTop]).toEqual([0, 152]);
    expect(l.total).toBe(248);
  });

  it('moves everything below a unit whose estimate is replaced by its measurement', () => {
    const before = layout(sections(3, 2), [headerKey('A')]);
    const after = layout(sections(3, 2), [headerKey('A'), rowKey('a1')]);
    const at = (l: ListLayout, key: string) => l.top[l.unit.get(key)!];
    expect(at(after, rowKey('a1'))).toBe(at(before, rowKey('a1')));
    for (const key of [rowKey('a2'), headerKey('B'), rowKey('b1')]) expect(at(after, key) - at(before, key)).toBe(-10);
    expect(after.total - before.total).toBe(-10);
  });
});

describe('mounting for a scroll position', () => {
  // Projects of 20 and 30 rows, all measured: A's rows at 26 + 50i, B's header at 1042, its rows at 1068 + 50i.
  const secs = sections(20, 30);
  const l = layout(secs);

  it.each([
    ['the top of the list', 0, 200, [], ['A', 'a0', 'a1', 'a2', 'a3']],
    ['the middle of the long project: its header comes along', 500, 640, [], ['A', 'a9', 'a10', 'a11', 'a12']],
    ['across two projects', 1000, 1100, [], ['A', 'a19', 'B', 'b0']],
    ['a pinned row far away, with its header', 0, 50, [rowKey('b25')], ['A', 'a0', 'B', 'b25']],
    ['past the end', 5000, 6000, [], []],
  ])('%s', (_, from, to, pins, expected) => {
    const pinned = pins.map((k) => l.unit.get(k)!);
    expect(names(l, mountedUnits(l, [{ from, to }], pinned))).toEqual(expected);
  });

  it('a span of one project mounts only that project’s units', () => {
    const units = mountedUnits(l, [{ from: 1000, to: 1100, project: 1 }], []);
    expect(names(l, units)).toEqual(['B', 'b0']);
  });

  it.each([
    ['at the top', 0, 300],
    ['in the middle of A', 400, 900],
    ['across the projects, estimates below', 900, 1400],
    ['at the end', 2000, 3000],
    ['nothing', 9000, 9100],
  ])('draws the mounted units where the layout has them, and the list as tall, %s', (_, from, to) => {
    for (const known of ['all', [headerKey('A'), rowKey('a5'), rowKey('b3')]] as const) {
      const lay = layout(secs, known === 'all' ? 'all' : [...known]);
      const units = mountedUnits(lay, [{ from, to }], [lay.unit.get(rowKey('b29'))!]);
      const plan = planOf(lay, units);
      const { tops, height } = drawn(lay, plan);
      expect(height).toBeCloseTo(lay.total);
      for (const u of units) expect(tops.get(lay.keys[u].slice(2))).toBeCloseTo(lay.top[u]);
      expect(tops.size).toBe(units.length);
    }
  });
});

describe('a drag lands over every row, measured or not', () => {
  // One project of 20 rows (50 each when measured, 60 assumed), from 36 (the header, 30 assumed, and its gap).
  const secs = sections(20);
  const rows = (...names: string[]) => names.map(rowKey);

  it.each([
    // Measured at the top only, as after the first screen: the rows below count at their estimate.
    ['rows measured at the top', rows('a0', 'a1', 'a2'), 0, 300, 5],
    ['past the last measured row, as far as the pointer goes', rows('a0', 'a1', 'a2'), 0, 5000, 19],
    // Measured at the end only, as after a jump: the rows above still count, so the row stays put.
    ['a press at the end after a jump', rows('a17', 'a18', 'a19'), 18, 0, 18],
    ['one row up after a jump', rows('a17', 'a18', 'a19'), 18, -30, 17],
    ['one row down after a jump', rows('a17', 'a18', 'a19'), 18, 30, 19],
    // Nothing measured (all dropped for a new width), but the row the pointer holds.
    ['a press after a width change', rows('a12'), 12, 0, 12],
    ['every row measured', 'all' as const, 0, 5000, 19],
  ])('%s', (_, measured, from, dy, expected) => {
    const l = layout(secs, measured);
    expect(targetIndex(rowLayouts(l, 0, 20), from, dy, 20)).toBe(expected);
  });

  it('lands the dragged row by the heights it passes, estimated where not measured', () => {
    expect(landingOffset(rowLayouts(layout(secs), 0, 20), 2, 5, 0)).toBe(150);
    expect(landingOffset(rowLayouts(layout(secs, rows('a2')), 0, 20), 2, 5, 0)).toBe(180);
  });

  it('rows beyond the open ones take no part; projects count measured or not', () => {
    const l = layout(sections(4, 2), [headerKey('A'), ...['a0', 'a1', 'a2', 'a3'].map(rowKey)]);
    expect(Object.keys(rowLayouts(l, 0, 2))).toEqual(['0', '1']);
    expect(projectLayouts(l)).toEqual({
      0: { y: 0, h: 226 },
      // After the gap: an assumed header of 30, its gap, two assumed rows of 60.
      1: { y: 242, h: 156 },
    });
    // A press on the last project, nothing above it measured, keeps it last.
    const far = layout(sections(3, 3, 3, 3), [headerKey('D')]);
    expect(targetIndex(projectLayouts(far), 3, 0, 4)).toBe(3);
  });
});

describe('tabTarget', () => {
  // Units 0 (header, focusable only when headers take the focus), 1 to 3 (rows), 4 (header), 5 (row).
  const headers = new Set([0, 4]);
  const rows = (u: number) => !headers.has(u);
  const all = () => true;
  it.each([
    ['Tab to the next row in the same place: nothing to do', rows, 1, 2, 1, null],
    ['Tab from a row past rows not mounted: the first of them', rows, 1, 6, 1, 2],
    ['Tab from before the list into its middle: its first row', rows, -1, 3, 1, 1],
    ['headers that take the focus come first', all, -1, 3, 1, 0],
    ['Tab from the last mounted row to the footer, rows after it not mounted', rows, 3, 6, 1, 5],
    ['Shift+Tab from the footer into rows not mounted: the last row', rows, 6, 2, -1, 5],
    ['Shift+Tab over a header that takes no focus', rows, 5, -1, -1, 3],
    ['Shift+Tab within one unit', rows, 2, 2, -1, null],
    ['the browser going backwards for Tab is left alone', rows, 3, 1, 1, null],
  ])('%s', (_, focusable, from, to, dir, expected) => {
    expect(tabTarget(6, focusable, from, to, dir as 1 | -1)).toBe(expected);
  });
});
