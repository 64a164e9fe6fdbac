import { fireEvent, render, screen } from '@testing-library/react';

import type { AlertEvent } from '../../backend';
import { FilterChips } from '../AlertFilters';
import { metaLine, timeLine } from '../AlertRow';

jest.mock('../../host/bridge', () => ({}));

const seven = ['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7'].map((key) => ({ key, label: key }));
const chipNames = () => screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'));

describe('FilterChips', () => {
  it('folds seven projects into five chips and "+2 more", and expands for good', () => {
    const onSelect = jest.fn();
    const { rerender } = render(
      <FilterChips choices={seven} allLabel="All projects" selected={null} onSelect={onSelect} max={6} />,
    );
    expect(chipNames()).toEqual(['All projects', 'Only p1', 'Only p2', 'Only p3', 'Only p4', 'Only p5', 'Show 2 more']);
    expect(screen.getByText('+2 more')).toBeTruthy();

    rerender(<FilterChips choices={seven} allLabel="All projects" selected="p7" onSelect={onSelect} max={6} />);
    expect(chipNames()).toEqual([
      'All projects',
      'Only p1',
      'Only p2',
      'Only p3',
      'Only p4',
      'Only p5',
      'Only p7',
      'Show 1 more',
    ]);
    // Toggle buttons: the chosen chip is pressed, the others not, and "+1 more" is no toggle at all.
    const pressed = (name: string) => screen.getByLabelText(name).getAttribute('aria-pressed');
    expect([pressed('Only p7'), pressed('All projects'), pressed('Show 1 more')]).toEqual(['true', 'false', null]);
    expect(screen.getByLabelText('Only p7').getAttribute('aria-selected')).toBeNull();

    fireEvent.click(screen.getByLabelText('Show 1 more'));
    rerender(<FilterChips choices={seven} allLabel="All projects" selected={null} onSelect={onSelect} max={6} />);
    expect(chipNames()).toHaveLength(8);
    expect(onSelect).not.toHaveBeenCalled();

    fireEvent.click(screen.getByLabelText('Only p3'));
    fireEvent.click(screen.getByLabelText('All projects'));
    expect(onSelect.mock.calls).toEqual([['p3'], [null]]);
  });
});

describe('row lines', () => {
  const now = new Date('2026-03-10T12:00:00Z');
  const e = {
    tool: 'codex',
    type: 'finished',
    project: null,
    duration_s: null,
    app: null,
    created_at: '2026-03-10T11:55:00Z',
    archived_at: null,
    resolved_at: null,
  } as AlertEvent;

  it.each([
    [{}, '5m ago'],
    [{ archived_at: 'x' }, 'Archived · 5m ago'],
    [{ resolved_at: 'x', archived_at: 'x' }, 'Handled · 5m ago'],
  ])('time line of %o is %s', (fields, text) => {
    expect(timeLine({ ...e, ...fields }, now)).toBe(text);
  });

  it.each([
    [{}, null, 'Unknown computer · Codex'],
    [{}, { name: 'Work PC' }, 'Work PC · Codex'],
    [
      { project: 'api', app: 'VS Code', tab: 'x', duration_s: 61 },
      { name: 'Work PC' },
      'api · Work PC · Codex in VS Code · 1m 1s',
    ],
  ])('meta line of %o on %o is %s', (fields, machine, text) => {
    expect(metaLine({ ...e, ...fields } as AlertEvent, machine as never)).toBe(text);
  });
});
