import { item } from './fixtures';
import { byProject, movedItemOrder, movedOrder } from '../order';

const ids = (list: { id: string }[]) => list.map((i) => i.id);

describe('byProject', () => {
  it('puts the project order first, then names by locale with numbers compared as numbers', () => {
    const items = ['b', 'A', 'c', 'web10', 'web2', 'Éclair', 'd'].map((project) => item({ project }));
    expect(byProject(items, ['c']).map((g) => g.project)).toEqual(['c', 'A', 'b', 'd', 'Éclair', 'web2', 'web10']);
    expect(
      byProject(items, ['web10', 'zzz', 'A'])
        .map((g) => g.project)
        .slice(0, 2),
    ).toEqual(['web10', 'A']);
  });

  it('sorts ranked open items, then open by creation, then done by creation; done items are neither ranked nor counted', () => {
    const items = [
      item({ id: 'done2', created_at: '3', checked_at: 'x' }),
      item({ id: 'open2', created_at: '2' }),
      item({ id: 'ranked2', created_at: '1' }),
      item({ id: 'done1', created_at: '1', checked_at: 'x' }),
      item({ id: 'open1', created_at: '1' }),
      item({ id: 'ranked1', created_at: '9' }),
    ];
    const [g] = byProject(items, [], ['ranked1', 'done1', 'ranked2']);
    expect(ids(g.items)).toEqual(['ranked1', 'ranked2', 'open1', 'open2', 'done1', 'done2']);
    expect(g.open).toBe(4);
    expect(g.ranks).toEqual({ ranked1: 1, ranked2: 2 });
  });

  it('with no item order nothing is ranked', () => {
    const groups = byProject([item({ created_at: '2' }), item({ created_at: '1' })]);
    expect(groups[0].ranks).toEqual({});
    expect(groups[0].items.map((i) => i.created_at)).toEqual(['1', '2']);
  });

  it('ranks count within one project only', () => {
    const items = [item({ id: 'w', project: 'web' }), item({ id: 'a', project: 'api' })];
    const groups = byProject(items, [], ['w', 'a']);
    expect(groups.map((g) => g.ranks)).toEqual([{ a: 1 }, { w: 1 }]);
  });

  it('groups items without a project whether empty or null, and sorts them without failing', () => {
    const items = [item({ project: '' }), item({ project: 'api' }), item({ project: null })];
    expect(byProject(items).map((g) => g.project)).toEqual(['', null, 'api']);
  });
});

describe('movedOrder', () => {
  it.each([
    ['moves down', ['a', 'b', 'c'], [], 0, 2, 100, ['b', 'c', 'a']],
    [
      'moves up and appends saved entries not shown',
      ['a', 'b', 'c'],
      ['x', 'c', 'y'],
      2,
      0,
      100,
      ['c', 'a', 'b', 'x', 'y'],
    ],
    ['clamps the target', ['a', 'b'], [], 0, 9, 100, ['b', 'a']],
    [
      'from out of range changes nothing but appends and cuts',
      ['a', 'b', 'c'],
      ['z', 'y'],
      5,
      0,
      4,
      ['a', 'b', 'c', 'z'],
    ],
    ['a negative from changes nothing', ['a', 'b'], [], -1, 0, 100, ['a', 'b']],
  ])('%s', (_, shown, saved, from, to, cap, expected) => {
    expect(movedOrder(shown, saved, from, to, cap)).toEqual(expected);
  });

  it('an item move writes the group’s open items, keeps other entries and cuts to 500', () => {
    const [g] = byProject([item({ id: 'a' }), item({ id: 'b' }), item({ id: 'd', checked_at: 'x' })]);
    const others = Array.from({ length: 600 }, (_, i) => `o${i}`);
    const moved = movedItemOrder(g, others, 1, 0);
    expect(moved.slice(0, 3)).toEqual(['b', 'a', 'o0']);
    expect(moved).toHaveLength(500);
  });
});
