// The choice list's model: which options show, in which sections, for a search text.
export type PickerOption = { key: string; title: string; detail?: string };

export const SEARCH_FROM = 9;

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

export type PickerView = {
  showSearch: boolean;
  recent: PickerOption[];
  list: PickerOption[];
  /** The trimmed search text when nothing matches it, else null. */
  nothing: string | null;
};

export function pickerView(
  options: readonly PickerOption[],
  recentKeys: readonly string[],
  search: string,
): PickerView {
  const trimmed = search.trim();
  const query = trimmed.toLowerCase();
  const recent = query
    ? []
    : recentKeys.map((k) => options.find((o) => o.key === k)).filter((o): o is PickerOption => o !== undefined);
  const list = options
    .filter((o) => !query || o.title.toLowerCase().includes(query) || (o.detail ?? '').toLowerCase().includes(query))
    .sort((a, b) => collator.compare(a.title, b.title));
  return { showSearch: options.length >= SEARCH_FROM, recent, list, nothing: list.length ? null : trimmed };
}
