import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

// Features reach each other through `@/<feature>`; a cycle among them makes an index load half-initialised
// depending on which side is imported first.
const SRC = join(__dirname, '..');

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === '__tests__' ? [] : sources(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

function featureGraph(): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const feature of readdirSync(SRC)) {
    if (feature === '__tests__' || !statSync(join(SRC, feature)).isDirectory()) continue;
    const uses = new Set<string>();
    for (const file of sources(join(SRC, feature))) {
      for (const [, used] of readFileSync(file, 'utf8').matchAll(/from '@\/([\w-]+)'/g)) {
        if (used !== feature) uses.add(used);
      }
    }
    graph.set(feature, uses);
  }
  return graph;
}

/** The first cycle found, as the features along it, or null. */
function findCycle(graph: ReadonlyMap<string, ReadonlySet<string>>): string[] | null {
  const done = new Set<string>();
  const path: string[] = [];
  const visit = (node: string): string[] | null => {
    const at = path.indexOf(node);
    if (at >= 0) return [...path.slice(at), node];
    if (done.has(node)) return null;
    path.push(node);
    for (const next of graph.get(node) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    done.add(node);
    return null;
  };
  for (const node of graph.keys()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

describe('feature imports', () => {
  it('finds a cycle where there is one', () => {
    const graph = new Map([
      ['home', new Set(['alerts', 'checklist'])],
      ['checklist', new Set(['alerts'])],
      ['alerts', new Set(['ui', 'checklist'])],
    ]);
    expect(findCycle(graph)).toEqual(['alerts', 'checklist', 'alerts']);
    graph.get('alerts')!.delete('checklist');
    expect(findCycle(graph)).toBeNull();
  });

  it('run one way between the features of the page', () => {
    const graph = featureGraph();
    expect(graph.get('home')).toEqual(expect.any(Set));
    expect(findCycle(graph)).toBeNull();
  });
});
