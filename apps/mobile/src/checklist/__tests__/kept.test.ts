import { item, session } from './fixtures';
import { keptGroups, keptItems, sameData } from '../kept';
import { byProject } from '../order';

describe('sameData', () => {
  it.each([
    ['equal texts and numbers', { a: 'x', n: 1 }, { a: 'x', n: 1 }, true],
    ['a changed text', { a: 'x' }, { a: 'y' }, false],
    ['null against an empty map', { tags: null }, { tags: {} }, false],
    ['equal nested lists', { s: [{ id: 1 }, { id: 2 }] }, { s: [{ id: 1 }, { id: 2 }] }, true],
    ['a list against a map with the same keys', { s: ['a'] }, { s: { 0: 'a' } }, false],
    ['a key more', { a: 1 }, { a: 1, b: undefined }, false],
  ])('%s', (_, a, b, expected) => {
    expect(sameData(a, b)).toBe(expected);
  });
});

describe('keptItems', () => {
  const shown = [item({ id: 'a' }), item({ id: 'b', sessions: [session({ machine: 'PC' })] }), item({ id: 'c' })];
  const copy = (i: (typeof shown)[number]) => JSON.parse(JSON.stringify(i));

  it('answers the shown list itself when a load brings the same', () => {
    expect(keptItems(shown, shown.map(copy))).toBe(shown);
  });

  it('keeps the unchanged items and takes the changed and the new', () => {
    const renamed = { ...copy(shown[1]), title: 'Renamed' };
    const added = item({ id: 'd' });
    const next = keptItems(shown, [copy(shown[2]), renamed, copy(shown[0]), added]);
    expect(next[0]).toBe(shown[2]);
    expect(next[1]).toBe(renamed);
    expect(next[2]).toBe(shown[0]);
    expect(next[3]).toBe(added);
  });

  it('a session that changed counts as a change of its item', () => {
    const moved = copy(shown[1]);
    moved.sessions[0].machine = 'Mac';
    expect(keptItems(shown, [copy(shown[0]), moved, copy(shown[2])])[1]).toBe(moved);
  });
});

describe('keptGroups', () => {
  const items = [
    item({ id: 'a', project: 'web' }),
    item({ id: 'b', project: 'web' }),
    item({ id: 'c', project: 'api' }),
  ];
  // Projects by name: api, then web.
  const shown = byProject(items);

  it.each([
    ['the same items', items, [], [true, true]],
    ['an item of one project changed', [{ ...items[0] }, items[1], items[2]], [], [true, false]],
    ['a new rank in one project', items, ['b'], [true, false]],
    ['the same items given in another order', [items[1], items[0], items[2]], [], [true, true]],
  ])('%s', (_, next, order, kept) => {
    const groups = keptGroups(shown, byProject(next, [], order));
    expect(groups.map((g) => shown.includes(g))).toEqual(kept);
    expect(groups === shown).toBe(kept.every(Boolean));
  });

  it('a done item moves out of the open ones: its project changes', () => {
    const done = { ...items[0], checked_at: '2025-01-02T00:00:00Z' };
    const groups = keptGroups(shown, byProject([done, items[1], items[2]]));
    expect(groups[1]).not.toBe(shown[1]);
    expect(groups[1].open).toBe(1);
    expect(groups[0]).toBe(shown[0]);
  });
});
