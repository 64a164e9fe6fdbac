// A computer's detail line.
import { machineDetail } from '../wording';

const now = new Date('2025-03-01T12:00:00Z');

describe('machineDetail', () => {
  it.each([
    [{ platform: 'darwin', last_seen_at: '2025-03-01T11:55:00Z', revoked_at: null }, 'macOS · Last seen 5m ago'],
    [
      { platform: 'windows', last_seen_at: '2025-03-01T11:55:00Z', revoked_at: '2025-03-01T11:00:00Z' },
      'Windows · Revoked',
    ],
    [{ platform: 'haiku', last_seen_at: null, revoked_at: null }, 'haiku · Not seen yet'],
    [{ platform: null, last_seen_at: null, revoked_at: null }, 'Not seen yet'],
    [{ platform: '', last_seen_at: '2025-03-01T09:00:00Z', revoked_at: null }, 'Last seen 3h ago'],
  ])('%j', (machine, text) => {
    expect(machineDetail(machine, now)).toBe(text);
  });
});
