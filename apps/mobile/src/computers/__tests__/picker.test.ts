// The choice list's sections for a search text.
import { pickerView } from '../picker';

const opts = (titles: string[]) =>
  titles.map((t, i) => ({ key: `k${i}`, title: t, detail: `/code/${t.toLowerCase()}` }));

describe('pickerView', () => {
  it('shows the search field from nine options on', () => {
    expect(pickerView(opts(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']), [], '').showSearch).toBe(false);
    expect(pickerView(opts(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']), [], '').showSearch).toBe(true);
  });

  it('sorts by title ignoring case and accents, and lists the recent ones in their order', () => {
    const view = pickerView(opts(['beta', 'Écoute', 'alpha', 'delta']), ['k3', 'gone', 'k0'], '');
    expect(view.list.map((o) => o.title)).toEqual(['alpha', 'beta', 'delta', 'Écoute']);
    expect(view.recent.map((o) => o.title)).toEqual(['delta', 'beta']);
    expect(view.nothing).toBeNull();
  });

  it.each([
    ['matches titles and details in lower case, hiding the recent section', '  ALP ', ['alpha'], null],
    ['matches a detail', '/code/d', ['delta'], null],
    ['nothing matches', '  zzz  ', [], 'zzz'],
  ])('%s', (_, search, titles, nothing) => {
    const view = pickerView(opts(['beta', 'alpha', 'delta']), ['k0'], search);
    expect(view.recent).toEqual([]);
    expect(view.list.map((o) => o.title)).toEqual(titles);
    expect(view.nothing).toBe(nothing);
  });
});
