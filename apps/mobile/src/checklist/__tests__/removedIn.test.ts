// The countdown of a done item follows the number of days the backend keeps it, and no other.
import { removedIn } from '../wording';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({}));
jest.mock('../model', () => ({ ...jest.requireActual('../model'), CHECKED_DAYS: 2 }));

it.each([
  [0, 'Removed in 2 days'],
  [-86_400_000 * 5, 'Removed in 2 days'],
  [86_400_000, 'Removed in 1 day'],
  [86_400_000 * 2 - 3_600_000, 'Removed within the hour'],
])('with items kept 2 days, %d ms after the check: %s', (after, expected) => {
  const checked = Date.parse('2025-01-01T00:00:00Z');
  expect(removedIn('2025-01-01T00:00:00Z', checked + after)).toBe(expected);
});
