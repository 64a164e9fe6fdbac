// The native confirmation: the action runs only when the user confirms in the host's dialog.
import { act } from '@testing-library/react';

import { askNative } from '../bridge';
import { confirm } from '../confirm';

jest.mock('../bridge', () => ({ askNative: jest.fn() }));

describe('confirm', () => {
  const ask = askNative as jest.Mock;
  const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

  it.each([
    [true, 1],
    [false, 0],
  ])('runs the action only on confirmation (answer %s)', async (answer, runs) => {
    ask.mockResolvedValueOnce(answer);
    const action = jest.fn();
    confirm('Remove computer?', 'It stops sending alerts.', 'Remove', action);
    expect(ask).toHaveBeenLastCalledWith('Remove computer?', 'It stops sending alerts.', 'Remove');
    expect(action).not.toHaveBeenCalled();
    await settle();
    expect(action).toHaveBeenCalledTimes(runs);
  });

  it('drops a dialog that cannot be shown', async () => {
    ask.mockRejectedValueOnce('no dialog');
    const action = jest.fn();
    expect(() => confirm('T', 'M', 'OK', action)).not.toThrow();
    await settle();
    expect(action).not.toHaveBeenCalled();
  });
});
