import {
  alertTitle,
  appName,
  deletionDate,
  filterName,
  formatDuration,
  leftListAt,
  machineDetail,
  relativeTime,
  shortSession,
  statusLabel,
  toolName,
} from '../wording';

const NOW = new Date('2026-03-10T12:00:00.000Z');
const ago = (s: number) => new Date(NOW.getTime() - s * 1000).toISOString();

describe('relativeTime', () => {
  it.each([
    [0, 'just now'],
    [44, 'just now'],
    [44.5, '1m ago'],
    [45, '1m ago'],
    [90, '2m ago'],
    [3570, '60m ago'],
    [3599, '60m ago'],
    [3600, '1h ago'],
    [5400, '2h ago'],
    [84600, '24h ago'],
    [86399, '24h ago'],
    [86400, '1d ago'],
    [561600, '7d ago'],
    [604799, '7d ago'],
  ])('%s s before now reads %s', (seconds, text) => {
    expect(relativeTime(ago(seconds), NOW)).toBe(text);
  });

  it('writes the local date from a week on', () => {
    const time = ago(604800);
    expect(relativeTime(time, NOW)).toBe(new Date(time).toLocaleDateString());
  });

  it('reads a time in the future as just now', () => {
    expect(relativeTime(ago(-3600), NOW)).toBe('just now');
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0s'],
    [59, '59s'],
    [59.9, '59s'],
    [60, '1m'],
    [61, '1m 1s'],
    [3599, '59m 59s'],
    [3600, '1h'],
    [3601, '1h'],
    [3660, '1h 1m'],
    [7500, '2h 5m'],
    [90061, '25h 1m'],
  ])('%s s is %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it.each([null, undefined, -1, -0.5, Number.NaN])('%s has no duration', (seconds) => {
    expect(formatDuration(seconds as number | null)).toBeNull();
  });
});

describe('shortSession', () => {
  it.each([
    ['ab-cd-ef12', '#abcd'],
    ['session_01dark', '#sess'],
    ['x1', '#x1'],
    ['é-ü-9', '#9'],
    ['----', null],
    ['', null],
    [null, null],
  ])('%s gives %s', (id, short) => {
    expect(shortSession(id)).toBe(short);
  });
});

describe('titles and names', () => {
  const base = { tool: 'codex', session_label: null, project: null, app: null, tab: null };

  it.each([
    [{ session_label: '  Fix login ', project: 'web' }, 'Fix login'],
    [{ session_label: '   ', project: ' api ' }, 'api'],
    [{ session_label: null, project: '' }, 'Codex'],
    [{ tool: 'newtool' }, 'newtool'],
  ])('alertTitle of %o is %s', (fields, title) => {
    expect(alertTitle({ ...base, ...fields })).toBe(title);
  });

  it.each([
    [{}, false, 'Codex'],
    [{ tab: 'api' }, true, 'Codex'],
    [{ app: 'VS Code' }, true, 'Codex in VS Code'],
    [{ app: 'VS Code', tab: 'api' }, false, 'Codex in VS Code'],
    [{ app: 'VS Code', tab: 'api' }, true, 'Codex in VS Code (api)'],
  ])('appName of %o (tab %s) is %s', (fields, withTab, text) => {
    expect(appName({ ...base, ...fields }, withTab)).toBe(text);
  });

  it('labels known tools and types and passes unknown ones through', () => {
    expect(['claude', 'gemini', 'cmd', 'toString'].map(toolName)).toEqual([
      'Claude Code',
      'Gemini CLI',
      'Command',
      'toString',
    ]);
    expect(['needs_input', 'failed', 'finished', 'waiting'].map(statusLabel)).toEqual([
      'Needs you',
      'Failed',
      'Finished',
      'waiting',
    ]);
  });
});

describe('machineDetail', () => {
  const m = { platform: null, revoked_at: null, last_seen_at: null };
  it.each([
    [m, 'Not seen yet'],
    [{ ...m, platform: 'darwin', last_seen_at: ago(300) }, 'macOS · Last seen 5m ago'],
    [{ ...m, platform: 'windows', revoked_at: ago(10), last_seen_at: ago(5) }, 'Windows · Revoked'],
    [{ ...m, platform: 'freebsd' }, 'freebsd · Not seen yet'],
    [{ ...m, last_seen_at: ago(10) }, 'Last seen just now'],
  ])('%o reads %s', (machine, text) => {
    expect(machineDetail(machine, NOW)).toBe(text);
  });
});

describe('filterName', () => {
  it.each([
    [{ name: 'Work PC' }, 'api', 'api on Work PC'],
    [null, 'api', 'api'],
    [{ name: 'Work PC' }, null, 'Work PC'],
    [null, null, null],
  ])('%o and %s give %s', (machine, project, name) => {
    expect(filterName(machine, project)).toBe(name);
  });
});

describe('leftListAt and deletionDate', () => {
  it('takes the archive time, else the resolve time, else the creation time', () => {
    const e = { created_at: 'c', resolved_at: 'r', archived_at: 'a' };
    expect(leftListAt(e)).toBe('a');
    expect(leftListAt({ ...e, archived_at: null })).toBe('r');
    expect(leftListAt({ ...e, archived_at: null, resolved_at: null })).toBe('c');
  });

  it('names the day seven days after archiving, without the year', () => {
    const expected = new Date('2026-03-17T12:00:00.000Z').toLocaleDateString(undefined, {
      weekday: 'short',
      month: 'short',
      day: 'numeric',
    });
    expect(deletionDate('2026-03-10T12:00:00.000Z')).toBe(expected);
    expect(expected).not.toMatch(/2026/);
  });
});
