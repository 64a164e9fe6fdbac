import { item, session } from './fixtures';
import { doneSuggestion, itemAttention, itemBlurb, removedIn, runningText, searchChecklist, tagLine } from '../wording';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({}));

describe('searchChecklist', () => {
  const cafe = item({ id: 'cafe', title: 'Café menu', project: 'site' });
  const loose = item({ id: 'loose', title: 'Loose end', project: '' });
  const tagged = item({ id: 'tagged', title: 'Ship it', tags: { release: 'ai', verify: 'off' } });
  const onMac = item({ id: 'mac', title: 'Build', sessions: [session({ machine: 'Studio Mac', label: 'Night run' })] });
  const items = [cafe, loose, tagged, onMac];

  it.each([
    ['cafe', ['cafe']],
    ['CAFÉ   site', ['cafe']],
    ['no project', ['loose']],
    ['release', ['tagged']],
    ['verify', []],
    ['studio night', ['mac']],
    ['cafe loose', []],
  ])('%j matches %j', (query, expected) => {
    expect(searchChecklist(items, query).map((i) => i.id)).toEqual(expected);
  });

  it('a query of only spaces answers every item as given', () => {
    expect(searchChecklist(items, '  \t ')).toBe(items);
  });
});

describe('removedIn', () => {
  const checked = Date.parse('2025-01-01T00:00:00Z');
  const removal = checked + 4 * 86_400_000;
  it.each([
    [removal - 3_600_001, 'Removed in 2h'],
    [removal - 3_600_000, 'Removed within the hour'],
    [removal + 5_000, 'Removed within the hour'],
    [removal - 86_400_000, 'Removed in 1 day'],
    [removal - 86_400_001, 'Removed in 2 days'],
    [removal - 86_399_999, 'Removed in 24h'],
    [checked - 86_400_000 * 3, 'Removed in 4 days'],
  ])('at %d: %s', (now, expected) => {
    expect(removedIn('2025-01-01T00:00:00Z', now)).toBe(expected);
  });
});

describe('runningText', () => {
  const since = '2025-01-01T00:00:00Z';
  const at = (ms: number) => Date.parse(since) + ms;
  it.each([
    [null, 0, null],
    ['', 0, null],
    [since, 59_000, 'Running'],
    [since, 60_000, 'Running for 1m'],
    [since, 61 * 60_000, 'Running for 1h 1m'],
    [since, 120 * 60_000 + 59_000, 'Running for 2h'],
  ])('%s after %d ms: %s', (s, ms, expected) => {
    expect(runningText(s, at(ms))).toBe(expected);
  });
});

describe('item texts', () => {
  it('blurb: description, else summary, trimmed', () => {
    expect(itemBlurb({ description: '  ', summary: ' Did it ' })).toBe('Did it');
    expect(itemBlurb({ description: ' Do it ', summary: 'x' })).toBe('Do it');
    expect(itemBlurb({ description: null, summary: null })).toBeNull();
  });

  it.each([
    ['a suggestion', {}, { reason: 'Tests pass' }],
    ['without a reason', { done_reason: '  ' }, { reason: null }],
    ['a done item', { checked_at: 'x' }, null],
    ['a running item', { running_since: 'x' }, null],
    ['no suggestion', { done_suggested_at: null }, null],
  ])('doneSuggestion: %s', (_, fields, expected) => {
    expect(doneSuggestion(item({ done_suggested_at: 't', done_reason: 'Tests pass', ...fields }))).toEqual(expected);
  });

  it.each([
    [
      'needs input wins over failed',
      [session({ event_type: 'failed' }), session({ event_type: 'needs_input' })],
      null,
      'needs_input',
    ],
    ['failed', [session({ event_type: 'failed' })], null, 'failed'],
    ['closed sessions do not count', [session({ event_type: 'failed', open: false })], null, null],
    ['a done item has none', [session({ event_type: 'failed' })], 'x', null],
  ])('itemAttention: %s', (_, sessions, checked_at, expected) => {
    expect(itemAttention(item({ sessions, checked_at }))).toBe(expected);
  });

  it('tagLine lists the set tags in table order', () => {
    expect(tagLine({ waiting: 'person', verify: 'ai', release: 'off' })).toBe('\u23F3 Verify · \u{1F64B} Waiting');
    expect(tagLine({ verify: 'off' })).toBeNull();
    expect(tagLine(null)).toBeNull();
  });
});
