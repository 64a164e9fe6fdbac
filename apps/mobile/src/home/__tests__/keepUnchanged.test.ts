import { keepUnchanged } from '../useHomeAlerts';

type Rec = { id: string; name: string; seen: string | null; folders: string[] | null };
const old: Rec = { id: 'm1', name: 'Work PC', seen: null, folders: ['C:\\code', 'C:\\scripts'] };

describe('keepUnchanged', () => {
  it.each<[string, Rec, boolean]>([
    ['the same fields in a new record', { ...old, folders: [...old.folders!] }, true],
    ['a changed text', { ...old, name: 'Studio' }, false],
    ['a text where there was none', { ...old, seen: '2026-01-01' }, false],
    ['a changed list', { ...old, folders: ['C:\\code'] }, false],
    ['no list where there was one', { ...old, folders: null }, false],
    ['one more field', { ...old, extra: 1 } as Rec, false],
  ])('with %s keeps the previous record only when nothing changed', (_, next, kept) => {
    const [out] = keepUnchanged(new Map([[old.id, old]]), [next]);
    expect(out === old).toBe(kept);
    expect(out).toEqual(next);
  });

  it('passes new records through', () => {
    const fresh = { ...old, id: 'm2' };
    expect(keepUnchanged(new Map([[old.id, old]]), [fresh])[0]).toBe(fresh);
  });
});
