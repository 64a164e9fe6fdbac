import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { SafeAreaProvider } from 'react-native-safe-area-context';

import { api, ok, storedOrders } from './backendMock';
import { deferred, item } from './fixtures';
import { ChecklistView } from '../ChecklistView';
import { resetChecklistModel } from '../model';
import { barState, newestRedo, newestUndo, resetUndo } from '../undo';

jest.mock('@/backend', () => require('./backendMock').backendMock());
jest.mock('@/host', () => ({ confirm: jest.fn() }));
jest.mock('@/live', () => ({ useLivePoll: jest.fn() }));
// The view as the home screen shows it: focused from the start.
jest.mock('expo-router', () => {
  const { useEffect } = require('react');
  return {
    useFocusEffect: (effect: () => void) => useEffect(effect, [effect]),
    useRouter: () => ({ push: jest.fn() }),
  };
});

const items = [
  item({ id: 'a', project: 'web', title: 'Header' }),
  item({ id: 'b', project: 'web', title: 'Footer' }),
  item({ id: 'c', project: 'web', title: 'Login' }),
  item({ id: 'd', project: 'api', title: 'Rate limits' }),
];

beforeEach(() => {
  jest.resetAllMocks();
  resetChecklistModel();
  resetUndo();
  api.myChecklist.mockResolvedValue(ok(items));
  storedOrders();
});

async function shown() {
  const frame = { x: 0, y: 0, width: 400, height: 800 };
  const insets = { top: 0, right: 0, bottom: 0, left: 0 };
  render(
    <SafeAreaProvider initialMetrics={{ frame, insets }}>
      <ChecklistView />
    </SafeAreaProvider>,
  );
  return screen.findByLabelText('Header, priority 1 of 3');
}

const altDown = { key: 'ArrowDown', altKey: true };

// A keyboard move reports to the view the move a drop on the neighbouring place reports, so the view
// saves the order and records the entry of a drag.
describe('a keyboard move in the view', () => {
  it('of an item saves the project’s order with the move, records “Moved … to #n” and undoes with Ctrl+Z', async () => {
    const handle = await shown();
    act(() => handle.focus());
    fireEvent.keyDown(handle, altDown);
    expect(api.saveItemOrder.mock.calls).toEqual([[['b', 'a', 'c']]]);
    await waitFor(() => expect(newestUndo()?.label).toBe('Moved “Header” to #2'));
    expect(screen.getByLabelText('Header, priority 2 of 3')).toBe(handle);
    expect(document.activeElement).toBe(handle);

    fireEvent.keyDown(handle, { key: 'z', ctrlKey: true });
    await waitFor(() => expect(api.saveItemOrder).toHaveBeenCalledTimes(2));
    expect(api.saveItemOrder.mock.calls[1]).toEqual([[]]);
  });

  it('undone with Ctrl+Z while a second move is saved, takes back that move: the backend ends with the order shown', async () => {
    const stored = storedOrders();
    const handle = await shown();
    act(() => handle.focus());
    fireEvent.keyDown(handle, altDown);
    await waitFor(() => expect(stored.items).toEqual(['b', 'a', 'c']));
    // The next save is stored as it is asked for, and answers when let go.
    const answer = deferred<void>();
    api.saveItemOrder.mockImplementationOnce(async (ids: string[]) => {
      stored.items = [...ids];
      await answer.promise;
      return ok(null);
    });
    fireEvent.keyDown(handle, altDown);
    fireEvent.keyDown(handle, { key: 'z', ctrlKey: true });
    await act(async () => answer.resolve());
    await waitFor(() => expect(api.saveItemOrder).toHaveBeenCalledTimes(3));
    await waitFor(() => expect(screen.getByLabelText('Header, priority 2 of 3')).toBe(handle));
    expect(stored.items).toEqual(['b', 'a', 'c']);
    expect(barState()).toMatchObject({ entry: { label: 'Moved “Header” to #3' }, undone: true });
    expect([newestUndo()?.label, newestRedo()?.label]).toEqual(['Moved “Header” to #2', 'Moved “Header” to #3']);
  });

  it('of a project saves the project order and records “Moved <project> to place n”', async () => {
    await shown();
    // Projects not in the order sort by name: api, then web.
    const header = screen.getByLabelText('api, project 1 of 2');
    act(() => header.focus());
    fireEvent.keyDown(header, altDown);
    expect(api.saveProjectOrder.mock.calls).toEqual([[['web', 'api']]]);
    await waitFor(() => expect(newestUndo()?.label).toBe('Moved api to place 2'));
    expect(screen.getByLabelText('api, project 2 of 2')).toBe(header);
    expect(document.activeElement).toBe(header);
  });

  it('does nothing while searching: no handles, the keys are the page’s', async () => {
    await shown();
    fireEvent.change(screen.getByLabelText('Search the checklist'), { target: { value: 'e' } });
    await waitFor(() => expect(screen.queryByLabelText(/, priority \d/)).toBeNull());
    expect(screen.queryByLabelText(/, project \d/)).toBeNull();
    fireEvent.keyDown(screen.getByLabelText('Header'), altDown);
    expect(api.saveItemOrder).not.toHaveBeenCalled();
    expect(api.saveProjectOrder).not.toHaveBeenCalled();
  });
});
