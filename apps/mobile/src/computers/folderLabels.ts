// Short labels for folder paths: the last name, with as much of the middle as tells apart folders that
// share it.
const SEP = ' › ';

const partsOf = (path: string) => path.split(/[/\\]/).filter((p) => p !== '');
const baseOf = (path: string) => partsOf(path).at(-1) ?? path;

/** The number of leading parts that every path shares, leaving each at least one part after them. */
function sharedLead(all: string[][]): number {
  let n = 0;
  while (all.every((p) => p.length > n + 1) && all.every((p) => p[n] === all[0][n])) n++;
  return n;
}

export function folderLabels(folders: readonly string[]): Map<string, string> {
  const groups = new Map<string, string[]>();
  for (const f of folders) {
    const base = baseOf(f);
    groups.set(base, [...(groups.get(base) ?? []), f]);
  }
  const labels = new Map<string, string>();
  for (const [base, group] of groups) {
    if (group.length === 1) {
      labels.set(group[0], base);
      continue;
    }
    const parts = group.map(partsOf);
    const lead = sharedLead(parts);
    const middles = parts.map((p) => p.slice(lead, Math.max(lead, p.length - 1)));
    const candidates = middles.map((m) => (m.length ? m[0] + SEP + base : base));
    group.forEach((path, i) => {
      const unique = candidates.filter((c) => c === candidates[i]).length === 1;
      labels.set(path, unique ? candidates[i] : [...middles[i], base].join(SEP));
    });
  }
  return labels;
}
