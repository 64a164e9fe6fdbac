import * as backend from '../../backend';
import { relayLive } from '../../live';
import { SIGNED_IN_ENDED } from '../../saves';
import { endUserScope } from '../../session/userScope';
import {
  archiveAllUpTo,
  cachedAlert,
  loadAlerts,
  loadArchive,
  rememberAlerts,
  setArchived,
  setSessionNote,
} from '../model';

jest.mock('../../backend', () => ({
  events: {
    selectOpenEvents: jest.fn(),
    selectArchivedEvents: jest.fn(),
    selectResolvedEvents: jest.fn(),
    updateArchivedAt: jest.fn(),
    archiveOpenUpTo: jest.fn(),
    callSetSessionNote: jest.fn(),
  },
  auth: { accessToken: jest.fn() },
}));
jest.mock('../../live', () => ({ liveId: () => 'live-1', relayLive: jest.fn() }));
jest.mock('../../host', () => ({ confirm: jest.fn() }));

const mocked = backend.events as unknown as Record<string, jest.Mock>;
const accessToken = backend.auth.accessToken as jest.Mock;
const ev = (id: string, created: string, more: Record<string, unknown> = {}) => ({ id, created_at: created, ...more });
const ok = (...rows: object[]) => ({ data: rows, error: null });
const fetchMock = jest.fn();

beforeEach(() => {
  jest.clearAllMocks();
  global.fetch = fetchMock;
  fetchMock.mockResolvedValue({ ok: true });
  accessToken.mockResolvedValue('tok');
});

const flush = () => new Promise((r) => setTimeout(r, 0));

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('loadAlerts', () => {
  it('merges the queries by id, newest first, keeping the merge order of equal times', async () => {
    mocked.selectOpenEvents
      .mockResolvedValueOnce(ok(ev('a', '2026-01-01T10:00'), ev('b', '2026-01-01T09:00')))
      .mockResolvedValueOnce(ok(ev('c', '2026-01-01T09:00'), ev('a', '2026-01-01T10:00')))
      .mockResolvedValueOnce(ok(ev('d', '2026-01-01T11:00')));
    const answer = await loadAlerts({ project: 'api' });
    expect(answer.data?.map((e) => e.id)).toEqual(['d', 'a', 'b', 'c']);
    expect(mocked.selectOpenEvents.mock.calls.map(([q]) => q)).toEqual([
      { limit: 50 },
      { limit: 50, types: ['needs_input', 'failed'] },
      { limit: 50, machineId: null, project: 'api' },
    ]);
    expect(cachedAlert('d')).toMatchObject({ id: 'd' });
  });

  it('fails as a whole with the first failing query and caches nothing', async () => {
    mocked.selectOpenEvents
      .mockResolvedValueOnce(ok(ev('x1', '2026-01-01T10:00')))
      .mockResolvedValueOnce({ data: null, error: { message: 'b broke' } });
    const answer = await loadAlerts();
    expect(mocked.selectOpenEvents).toHaveBeenCalledTimes(2);
    expect(answer).toEqual({ error: { message: 'b broke' } });
    expect(cachedAlert('x1')).toBeNull();
  });
});

describe('the alerts cache', () => {
  it('keeps nothing a load of a user whose sign-in has ended answers', async () => {
    const answer = deferred<unknown>();
    mocked.selectOpenEvents.mockReturnValueOnce(answer.promise).mockResolvedValueOnce(ok());
    const loading = loadAlerts();
    endUserScope();
    answer.resolve(ok(ev('secret', '2026-01-01T10:00')));
    await loading;
    expect(cachedAlert('secret')).toBeNull();
  });
});

describe('loadArchive', () => {
  it('keeps the 100 alerts that left the open list most recently', async () => {
    const archived = Array.from({ length: 100 }, (_, i) =>
      ev(`a${i}`, '2026-01-01T00:00:00Z', { archived_at: new Date(Date.UTC(2026, 0, 2, 0, i * 2)).toISOString() }),
    );
    const resolved = Array.from({ length: 100 }, (_, i) =>
      ev(`r${i}`, '2026-01-01T00:00:00Z', { resolved_at: new Date(Date.UTC(2026, 0, 2, 0, i * 2 + 1)).toISOString() }),
    );
    mocked.selectArchivedEvents.mockResolvedValue(ok(...archived));
    mocked.selectResolvedEvents.mockResolvedValue(ok(...resolved));
    const ids = (await loadArchive()).data!.map((e) => e.id);
    expect(ids).toHaveLength(100);
    expect(ids.slice(0, 3)).toEqual(['r99', 'a99', 'r98']);
    expect(ids.at(-1)).toBe('a50');
  });
});

describe('writes', () => {
  it('sends nothing for an empty list', async () => {
    expect(await setArchived([], true)).toBeNull();
    expect(mocked.updateArchivedAt).not.toHaveBeenCalled();
  });

  it('tells the relay of the first 200 archived ids, with this page live id', async () => {
    mocked.updateArchivedAt.mockResolvedValue(null);
    const ids = Array.from({ length: 250 }, (_, i) => `id${i}`);
    expect(await setArchived(ids, true)).toBeNull();
    await flush();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toMatch(/\/v1\/alerts\/cleared$/);
    expect(init.headers).toEqual({ authorization: 'Bearer tok', 'content-type': 'application/json' });
    expect(init.body).toBe(JSON.stringify({ event_ids: ids.slice(0, 200), except_channel: null, live_id: 'live-1' }));
  });

  it('sends no notice signed out, none after a failed write, and change kinds after a restore', async () => {
    accessToken.mockResolvedValue(null);
    mocked.updateArchivedAt.mockResolvedValueOnce(null).mockResolvedValueOnce('denied').mockResolvedValueOnce(null);
    expect(await setArchived(['a'], true)).toBeNull();
    expect(await setArchived(['a'], true)).toBe('denied');
    await flush();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(await setArchived(['a'], false)).toBeNull();
    expect(mocked.updateArchivedAt).toHaveBeenLastCalledWith(['a'], null);
    expect(relayLive).toHaveBeenCalledWith(['alerts', 'checklist']);
  });

  it('clears up to a time within the scope and notifies newest first, also when nothing changed', async () => {
    mocked.archiveOpenUpTo
      .mockResolvedValueOnce({ data: [ev('old', '2026-01-01T01:00'), ev('new', '2026-01-01T02:00')], error: null })
      .mockResolvedValueOnce({ data: [], error: null });
    expect(await archiveAllUpTo('2026-01-01T02:00', { machineId: 'm1' })).toBeNull();
    expect(mocked.archiveOpenUpTo).toHaveBeenCalledWith('2026-01-01T02:00', expect.any(String), {
      machineId: 'm1',
      project: null,
    });
    expect(await archiveAllUpTo('2026-01-01T02:00')).toBeNull();
    await flush();
    expect(fetchMock.mock.calls.map(([, init]) => JSON.parse(init.body).event_ids)).toEqual([['new', 'old'], []]);
  });
});

describe('notes and a sign-out', () => {
  it('sends a session’s notes one at a time, the newest last, and none queued when the user signs out', async () => {
    const { endUserScope } = require('../../session/userScope') as typeof import('../../session/userScope');
    const answers: ((a: object) => void)[] = [];
    mocked.callSetSessionNote.mockImplementation(() => new Promise((r) => answers.push(r)));
    rememberAlerts([ev('n1', '2026-01-01T01:00', { tool: 'claude', session_id: 's1', session_note: null })] as never);
    const first = setSessionNote('n1', 'one');
    const between = setSessionNote('n1', 'two');
    const newest = setSessionNote('n1', 'three');
    await flush();
    expect(mocked.callSetSessionNote.mock.calls).toEqual([['n1', 'one']]);
    expect(cachedAlert('n1')?.session_note).toBe('three');
    answers[0]({ note: 'one', error: null });
    await flush();
    expect(mocked.callSetSessionNote.mock.calls).toEqual([
      ['n1', 'one'],
      ['n1', 'three'],
    ]);
    // Signed out while the newest is under way: a note asked for now is never sent under the next user.
    const later = setSessionNote('n1', 'four');
    endUserScope();
    answers[1]({ note: 'three', error: null });
    expect(await first).toEqual({ note: 'one' });
    expect(await between).toEqual({ note: 'three' });
    expect(await newest).toEqual({ note: 'three' });
    expect(await later).toEqual({ error: SIGNED_IN_ENDED });
    expect(mocked.callSetSessionNote).toHaveBeenCalledTimes(2);
  });
});
