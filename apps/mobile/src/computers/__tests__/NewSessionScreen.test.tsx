// The new-session screen over a mocked backend: what a send that answers after its user's sign-in ended
// leaves behind.
import { act, fireEvent, render, screen } from '@testing-library/react';

import { endUserScope } from '@/session/userScope';
import { NewSessionScreen } from '../NewSessionScreen';

jest.mock('@/backend', () => ({
  machines: { listForPrompts: jest.fn() },
  remotePrompts: { send: jest.fn(), readAnswer: jest.fn() },
}));
jest.mock('@/alerts', () => ({ openSessionLink: jest.fn() }));
jest.mock('@/live', () => ({ isLiveUp: () => false, subscribeLive: () => () => undefined }));
jest.mock('expo-router', () => ({ useLocalSearchParams: () => ({}) }));
const mockBackend = jest.requireMock('@/backend') as {
  machines: { listForPrompts: jest.Mock };
  remotePrompts: { send: jest.Mock; readAnswer: jest.Mock };
};

const studio = { id: 'm1', name: 'Studio Mac', remote_folders: ['/work/web'] };

beforeEach(() => {
  jest.resetAllMocks();
  localStorage.clear();
  mockBackend.machines.listForPrompts.mockResolvedValue({ data: [studio], error: null });
  mockBackend.remotePrompts.readAnswer.mockResolvedValue({ link: null, error: null });
});

it.each([
  ['answers while the same user is signed in', false, 'm1'],
  ['answers after the sign-in it was sent in ended', true, null],
])('a send that %s remembers the computer only for that user', async (_, signedOut, remembered) => {
  let answer!: (value: { data: string; error: null }) => void;
  mockBackend.remotePrompts.send.mockReturnValue(new Promise((r) => (answer = r)));
  render(<NewSessionScreen />);
  const prompt = await screen.findByLabelText('Prompt');
  await act(async () => fireEvent.change(prompt, { target: { value: 'Fix it' } }));
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Start session' })));
  expect(mockBackend.remotePrompts.send).toHaveBeenCalledWith('m1', '/work/web', 'Fix it');

  if (signedOut) endUserScope();
  await act(async () => answer({ data: 'p1', error: null }));

  expect(localStorage.getItem('quorvex.remote_machine')).toBe(remembered);
  expect(localStorage.getItem('quorvex.remote_folders.m1')).toBe(remembered && JSON.stringify(['/work/web']));
  expect(prompt).toHaveProperty('value', signedOut ? 'Fix it' : '');
});
