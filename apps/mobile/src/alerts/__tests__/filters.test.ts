import type { Machine } from '../../backend';
import {
  alertProjects,
  alertSections,
  foldChoices,
  machineChoices,
  matchesFilter,
  needsAttention,
  projectChoices,
} from '../filters';
import { alertEvent } from './fixtures';

const ev = alertEvent;
const machine = (id: string, name: string, revoked = false): Machine => ({
  id,
  name,
  platform: 'linux',
  last_seen_at: null,
  revoked_at: revoked ? '2026-03-01T00:00:00Z' : null,
  remote_folders: null,
});

describe('matchesFilter and needsAttention', () => {
  const e = ev({ machine_id: 'm1', project: 'api' });
  it.each([
    [{}, true],
    [{ machineId: null, project: null }, true],
    [{ machineId: 'm1' }, true],
    [{ machineId: 'm2' }, false],
    [{ project: 'api' }, true],
    [{ project: 'API' }, false],
    [{ machineId: 'm1', project: 'web' }, false],
  ])('scope %o keeps the alert: %s', (scope, kept) => {
    expect(matchesFilter(e, scope)).toBe(kept);
  });

  it('knows which types need the user', () => {
    expect(['needs_input', 'failed', 'finished', 'other'].map((type) => needsAttention({ type }))).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

describe('alertSections', () => {
  it('puts waiting alerts before failed ones, keeps order, drops resolved ones and files other types as finished', () => {
    const f1 = ev({ type: 'finished' });
    const failed = ev({ type: 'failed' });
    const resolved = ev({ type: 'needs_input', resolved_at: '2026-03-10T12:01:00Z' });
    const odd = ev({ type: 'mystery' });
    const waiting = ev({ type: 'needs_input' });
    const sections = alertSections([f1, failed, resolved, odd, waiting]);
    expect(sections.map((s) => [s.key, s.data.map((e) => e.id)])).toEqual([
      ['attention', [waiting.id, failed.id]],
      ['finished', [f1.id, odd.id]],
    ]);
  });

  it('answers only the finished section, or none', () => {
    expect(alertSections([ev({}), ev({})]).map((s) => s.key)).toEqual(['finished']);
    expect(alertSections([ev({ type: 'failed' })]).map((s) => s.key)).toEqual(['attention']);
    expect(alertSections([ev({ resolved_at: 'x' })])).toEqual([]);
  });
});

describe('alertProjects', () => {
  it('orders by count, then by the locale text order, and skips blank projects', () => {
    const projects = ['b', 'a', 'é', 'e', 'b', null, '  ', '', 'z', 'z'].map((project) => ev({ project }));
    expect(alertProjects(projects)).toEqual(['b', 'z', 'a', 'e', 'é']);
  });

  it('keys by the text as stored', () => {
    expect(alertProjects([ev({ project: ' api' }), ev({ project: 'api' })])).toEqual([' api', 'api']);
  });
});

describe('machineChoices', () => {
  const map = (...ms: Machine[]) => new Map(ms.map((m) => [m.id, m]));
  it('sorts by name and keeps a revoked computer only while it has alerts', () => {
    const machines = map(machine('w', 'Work PC'), machine('s', 'Studio Mac'), machine('o', 'Old laptop', true));
    expect(machineChoices(machines, []).map((c) => c.label)).toEqual(['Studio Mac', 'Work PC']);
    expect(machineChoices(machines, [ev({ machine_id: 'o' })]).map((c) => c.key)).toEqual(['o', 's', 'w']);
  });

  it('offers nothing for a single computer', () => {
    expect(machineChoices(map(machine('w', 'Work PC'), machine('o', 'Old', true)), [])).toEqual([]);
  });
});

describe('projectChoices', () => {
  it('offers nothing for a single project unless one is selected', () => {
    const one = [ev({ project: 'api' }), ev({ project: 'api' })];
    expect(projectChoices(one, null)).toEqual([]);
    expect(projectChoices(one, 'api').map((c) => c.key)).toEqual(['api']);
  });

  it('keeps a selected project that has no alerts any more, at the end', () => {
    const events = [ev({ project: 'web' }), ev({ project: 'api' }), ev({ project: 'web' })];
    expect(projectChoices(events, 'gone').map((c) => c.key)).toEqual(['web', 'api', 'gone']);
    expect(projectChoices([], 'gone').map((c) => c.key)).toEqual(['gone']);
  });
});

describe('foldChoices', () => {
  const seven = ['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7'].map((key) => ({ key, label: key }));
  const keys = (r: { shown: { key: string }[]; hidden: number }) => [r.shown.map((c) => c.key), r.hidden];

  it.each([
    ['none selected', null, false, [['p1', 'p2', 'p3', 'p4', 'p5'], 2]],
    ['the seventh selected', 'p7', false, [['p1', 'p2', 'p3', 'p4', 'p5', 'p7'], 1]],
    ['a shown one selected', 'p2', false, [['p1', 'p2', 'p3', 'p4', 'p5'], 2]],
    ['expanded', 'p7', true, [['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7'], 0]],
  ])('seven choices with max 6, %s', (_name, selected, expanded, expected) => {
    expect(keys(foldChoices(seven, selected, 6, expanded))).toEqual(expected);
  });

  it('folds nothing within the limit or without one', () => {
    expect(keys(foldChoices(seven.slice(0, 6), null, 6, false))).toEqual([['p1', 'p2', 'p3', 'p4', 'p5', 'p6'], 0]);
    expect(keys(foldChoices(seven, null, Infinity, false))[1]).toBe(0);
  });
});
