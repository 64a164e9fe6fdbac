import type { AlertEvent } from '../../backend';
import { rowsToAdd, windowSections } from '../AlertList';
import type { AlertSection } from '../filters';
import { releasedAt } from '../SwipeAction';

const ev = (id: string) => ({ id }) as AlertEvent;
const sections: AlertSection[] = [
  { key: 'attention', data: [ev('a1'), ev('a2'), ev('a3')] },
  { key: 'finished', data: [ev('f1'), ev('f2')] },
];
const ids = (s: AlertSection[]) => s.map((x) => `${x.key}:${x.data.map((e) => e.id).join(',')}`);

describe('windowSections', () => {
  it.each([
    [0, []],
    [2, ['attention:a1,a2']],
    [3, ['attention:a1,a2,a3']],
    [4, ['attention:a1,a2,a3', 'finished:f1']],
    [9, ['attention:a1,a2,a3', 'finished:f1,f2']],
  ])('keeps the first %i rows, and a section only with a row of its own', (count, kept) => {
    expect(ids(windowSections(sections, count))).toEqual(kept);
  });
});

describe('rowsToAdd', () => {
  it.each([
    ['a gap in the window: rows of the least height to fill it, batch or not', 250, 1000, false, 3],
    ['the same after a frame', 250, 1000, true, 3],
    ['a full window before the frame: none', -10, 800, false, 0],
    ['a full window after a frame: a batch toward the next window', -10, 800, true, 4],
    ['little left of the next window', -700, 100, true, 1],
    ['both windows full', -900, -50, true, 0],
  ])('%s', (_, uncovered, ahead, batch, rows) => {
    expect(rowsToAdd(uncovered, ahead, batch)).toBe(rows);
  });
});

describe('releasedAt', () => {
  // The row moves at half the pointer's travel; 60 of row travel (120 of the pointer's) decides.
  it.each([
    ['at rest, let go after 119 to the left: back', 0, -119, 0, 0],
    ['at rest, let go after 121 to the left: open', 0, -121, 0, -104],
    ['at rest, a short fling to the left: open', 0, -40, -2000, -104],
    ['at rest, dragged to the right: back', 0, 300, 0, 0],
    ['open, let go after 119 to the right: stays open', -104, 119, 0, -104],
    ['open, let go after 120 to the right: back', -104, 120, 0, 0],
    ['open, a fling to the right: back', -104, 30, 2000, 0],
  ])('%s', (_, from, dx, velocity, to) => {
    expect(releasedAt(from, dx, velocity)).toBe(to);
  });
});
