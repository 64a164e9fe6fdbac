// The approve screen over a mocked backend: which lookup answers it shows, and what approving sends.
import { act, fireEvent, render, screen } from '@testing-library/react';

import { ApproveScreen } from '../ApproveScreen';

jest.mock('@/backend', () => ({ pairing: { codeInfo: jest.fn(), approve: jest.fn() } }));
jest.mock('expo-router', () => {
  const router = { back: jest.fn() };
  return { useRouter: () => router };
});
const mockPairing = jest.requireMock('@/backend').pairing as Record<'codeInfo' | 'approve', jest.Mock>;
const mockRouter = jest.requireMock('expo-router').useRouter() as { back: jest.Mock };

type Answer = { data: unknown; error: string | null };
function deferred() {
  let resolve!: (value: Answer) => void;
  const promise = new Promise<Answer>((r) => (resolve = r));
  return { promise, resolve };
}
const waiting = (hostname: string) => ({
  data: { hostname, platform: 'darwin', age_s: 5, requested_from: null },
  error: null,
});

const type = (label: string, text: string) =>
  act(async () => fireEvent.change(screen.getByLabelText(label), { target: { value: text } }));
const approveButton = () => screen.getByRole('button', { name: 'Approve' });
// What the screen shows: the words said through the page's live region lie outside it.
const pageText = () =>
  Array.from(document.body.children)
    .filter((el) => el.id !== 'quorvex-announce')
    .map((el) => el.textContent)
    .join('');

beforeEach(() => {
  jest.resetAllMocks();
  mockPairing.codeInfo.mockResolvedValue({ data: null, error: null });
});

describe('the lookup', () => {
  it.each([
    ['the older call answers first', [0, 1]],
    ['the older call answers last', [1, 0]],
  ])(
    'shows only the answer of the call made since the code last changed, though the code came back: %s',
    async (_, order) => {
      const calls = [deferred(), deferred()];
      mockPairing.codeInfo.mockReturnValueOnce(calls[0].promise).mockReturnValueOnce(calls[1].promise);
      render(<ApproveScreen />);
      await type('Code', 'abcd1234');
      await type('Code', 'ABCD-123');
      await type('Code', 'ABCD-1234');
      expect(mockPairing.codeInfo.mock.calls).toEqual([['ABCD-1234'], ['ABCD-1234']]);
      const answers = [waiting('old-mac'), waiting('new-mac')];
      for (const i of order) {
        await act(async () => calls[i].resolve(answers[i]));
        expect(pageText()).not.toContain('old-mac');
      }
      expect(pageText()).toContain('Mac calling itself “new-mac”');
    },
  );

  it('drops an answer for a code that is no longer in the field', async () => {
    const call = deferred();
    mockPairing.codeInfo.mockReturnValueOnce(call.promise);
    render(<ApproveScreen />);
    await type('Code', 'ABCD1234');
    await type('Code', 'WXYZ9876');
    await act(async () => call.resolve(waiting('old-mac')));
    expect(pageText()).not.toContain('old-mac');
  });

  it('a null answer says no computer waits and disables Approve; the return key still approves', async () => {
    mockPairing.approve.mockResolvedValue({ data: null, error: 'invalid_or_expired_code' });
    render(<ApproveScreen />);
    await type('Code', 'abcd1234');
    expect(screen.getByLabelText('Code')).toHaveProperty('value', 'ABCD-1234');
    expect(pageText()).toContain('No computer is waiting with that code.');
    expect(approveButton().getAttribute('aria-disabled')).toBe('true');
    await type('Computer name (optional)', '   ');
    await act(async () => fireEvent.keyDown(screen.getByLabelText('Computer name (optional)'), { key: 'Enter' }));
    expect(mockPairing.approve.mock.calls).toEqual([['ABCD-1234', null]]);
    expect(pageText()).toContain("That code doesn't match a waiting computer, or it expired.");
  });

  it('too many wrong codes: the text stays while typing and goes when an approval starts', async () => {
    mockPairing.codeInfo.mockResolvedValue({ data: null, error: 'too_many_attempts' });
    const approval = deferred();
    mockPairing.approve.mockReturnValueOnce(approval.promise);
    render(<ApproveScreen />);
    await type('Code', 'ABCD1234');
    const text = 'Too many wrong codes. Wait ten minutes, then try again.';
    expect(pageText()).toContain(text);
    await type('Code', 'ABCD123');
    expect(pageText()).toContain(text);
    await type('Code', 'ABCD1235');
    await act(async () => fireEvent.click(approveButton()));
    expect(pageText()).not.toContain(text);
    await act(async () => approval.resolve({ data: null, error: null }));
    expect(pageText()).toContain('✅ Your computer is connected');
  });
});

describe('approving', () => {
  it('sends the code and the trimmed name, then shows the name it was connected under', async () => {
    mockPairing.codeInfo.mockResolvedValue(waiting('kitchen-mac'));
    mockPairing.approve.mockResolvedValue({ data: 'Kitchen', error: null });
    render(<ApproveScreen />);
    await type('Code', 'abcd-1234');
    await type('Computer name (optional)', '  Kitchen  ');
    await act(async () => fireEvent.click(approveButton()));
    expect(mockPairing.approve.mock.calls).toEqual([['ABCD-1234', 'Kitchen']]);
    expect(pageText()).toContain('✅ Kitchen is connected');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Done' })));
    expect(mockRouter.back).toHaveBeenCalledTimes(1);
  });

  it('keeps the form after a failure, with the failure worded', async () => {
    mockPairing.codeInfo.mockResolvedValue(waiting('desk'));
    mockPairing.approve.mockResolvedValue({ data: null, error: 'not_authenticated' });
    render(<ApproveScreen />);
    await type('Code', 'ABCD1234');
    await type('Computer name (optional)', 'Desk');
    await act(async () => fireEvent.click(approveButton()));
    expect(pageText()).toContain("Couldn't approve. Quorvex is having trouble right now. Try again in a minute.");
    expect(screen.getByLabelText('Code')).toHaveProperty('value', 'ABCD-1234');
    expect(screen.getByLabelText('Computer name (optional)')).toHaveProperty('value', 'Desk');
  });
});
