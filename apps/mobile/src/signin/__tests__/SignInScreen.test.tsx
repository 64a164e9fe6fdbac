import { act, fireEvent, render, screen } from '@testing-library/react';
import { SafeAreaProvider } from 'react-native-safe-area-context';

import { supabase } from '../../backend/client';
import { DARK_COLORS, LIGHT_COLORS, setAppearance } from '../../ui';
import { css, hex } from '../../testing/style';
import { SignInScreen } from '../SignInScreen';

jest.mock('../../backend/client', () => ({
  supabase: { auth: { signInWithOtp: jest.fn(), verifyOtp: jest.fn(), signInWithPassword: jest.fn() } },
}));

const auth = supabase.auth as unknown as Record<'signInWithOtp' | 'verifyOtp' | 'signInWithPassword', jest.Mock>;
const ok = { data: {}, error: null };
const failure = (message: string) => ({ data: {}, error: { message } });

const metrics = { frame: { x: 0, y: 0, width: 800, height: 600 }, insets: { top: 0, left: 0, right: 0, bottom: 0 } };

function show() {
  render(
    <SafeAreaProvider initialMetrics={metrics}>
      <SignInScreen />
    </SafeAreaProvider>,
  );
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const disabled = (name: string | RegExp) => button(name).getAttribute('aria-disabled') === 'true';
const pageText = () => document.body.textContent ?? '';

async function type(label: string, value: string) {
  await act(async () => {
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  });
}

async function press(name: string | RegExp) {
  await act(async () => {
    fireEvent.click(button(name));
  });
}

// One act per second, so that each tick's re-render schedules the next one.
async function seconds(n: number) {
  for (let i = 0; i < n; i++) {
    await act(async () => {
      jest.advanceTimersByTime(1_000);
    });
  }
}

async function toCodeStep(address = 'ada@example.com') {
  await type('Email', address);
  await press('Email me a code');
}

beforeEach(() => {
  jest.useFakeTimers();
  for (const fn of Object.values(auth)) fn.mockReset().mockResolvedValue(ok);
});

afterEach(() => {
  jest.useRealTimers();
});

describe('icon', () => {
  afterEach(() => act(() => setAppearance('system')));

  // The icon is a dark tile: on the dark page only its edge shows where it ends.
  it.each([
    ['light', LIGHT_COLORS],
    ['dark', DARK_COLORS],
  ] as const)('has a 1-pixel edge apart from the page, %s', (scheme, colours) => {
    act(() => setAppearance(scheme));
    show();
    // The 76 by 76 box that draws the image.
    const image = Array.from(document.querySelectorAll('div')).find((d) => css(d).width === '76px')!;
    expect([css(image).borderTopWidth, css(image).borderTopStyle, hex(css(image).borderTopColor)]).toEqual([
      '1px',
      'solid',
      colours.border,
    ]);
    expect(colours.border).not.toBe(colours.background);
  });
});

describe('e-mail step', () => {
  it('shows the hero and an e-mail field that is focused at once', () => {
    show();
    expect(screen.getByText('Quorvex')).toBeTruthy();
    expect(pageText()).toContain('Get a ping when a Claude Code, Codex, Gemini CLI, opencode or Cursor session');
    expect(document.activeElement).toBe(screen.getByLabelText('Email'));
  });

  it('enables "Email me a code" only for a valid address', async () => {
    show();
    expect(disabled('Email me a code')).toBe(true);
    await type('Email', 'ada@example');
    expect(disabled('Email me a code')).toBe(true);
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText('Email'), { key: 'Enter' });
    });
    expect(auth.signInWithOtp).not.toHaveBeenCalled();
    await type('Email', 'ada@example.com');
    expect(disabled('Email me a code')).toBe(false);
  });

  it('sends the address trimmed and in lower case, then asks for the code', async () => {
    show();
    await toCodeStep('  Ada@Example.COM ');
    expect(auth.signInWithOtp).toHaveBeenCalledWith({ email: 'ada@example.com', options: { shouldCreateUser: true } });
    expect(pageText()).toContain('We sent a code to ada@example.com.');
    expect((screen.getByLabelText('Code') as HTMLInputElement).value).toBe('');
    expect(button('Resend code in 60s')).toBeTruthy();
    expect(disabled('Resend code in 60s')).toBe(true);
  });

  it('submitting the field sends the code', async () => {
    show();
    await type('Email', 'ada@example.com');
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText('Email'), { key: 'Enter' });
    });
    expect(auth.signInWithOtp).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['email rate limit exceeded', 'Too many tries. Wait a minute, then try again.'],
    ['Signups not allowed for otp', 'Signups not allowed for otp'],
  ])('a failed send with %j stays on the e-mail step and reads %j', async (message, text) => {
    auth.signInWithOtp.mockResolvedValueOnce(failure(message));
    show();
    await toCodeStep();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByLabelText('Email')).toBeTruthy();
  });

  it('words a request that throws like an error answer', async () => {
    auth.signInWithOtp.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    show();
    await toCodeStep();
    expect(screen.getByText('No internet connection. Check Wi-Fi or mobile data, then try again.')).toBeTruthy();
  });

  it('shows a spinner and takes no second press while sending', async () => {
    let answer!: (value: unknown) => void;
    auth.signInWithOtp.mockReturnValueOnce(new Promise((r) => (answer = r)));
    show();
    await toCodeStep();
    expect(screen.queryByText('Email me a code')).toBeNull();
    expect(screen.getByRole('progressbar')).toBeTruthy();
    await press('Email me a code');
    expect(auth.signInWithOtp).toHaveBeenCalledTimes(1);
    // The address stays as it was pressed until the answer.
    expect((screen.getByLabelText('Email') as HTMLInputElement).readOnly).toBe(true);
    await act(async () => answer(ok));
    expect(screen.getByLabelText('Code')).toBeTruthy();
    expect(pageText()).toContain('We sent a code to ada@example.com.');
  });
});

describe('code step', () => {
  it('keeps only digits and enables "Sign in" from the sixth', async () => {
    show();
    await toCodeStep();
    const code = screen.getByLabelText('Code') as HTMLInputElement;
    expect([code.maxLength, code.placeholder, code.inputMode, code.autocomplete]).toEqual([
      10,
      '123456',
      'numeric',
      'one-time-code',
    ]);
    expect(document.activeElement).toBe(code);
    await type('Code', '123 45');
    expect(disabled('Sign in')).toBe(true);
    await type('Code', '123-456');
    expect(disabled('Sign in')).toBe(false);
    await press('Sign in');
    expect(auth.verifyOtp).toHaveBeenCalledWith({ email: 'ada@example.com', token: '123456', type: 'email' });
  });

  it('submitting the field signs in only with six digits', async () => {
    show();
    await toCodeStep();
    await type('Code', '12345');
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText('Code'), { key: 'Enter' });
    });
    expect(auth.verifyOtp).not.toHaveBeenCalled();
    await type('Code', '123456');
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText('Code'), { key: 'Enter' });
    });
    expect(auth.verifyOtp).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Token has expired or is invalid', 'That code is wrong or has expired.'],
    ['Too many requests', 'Too many tries. Wait a minute, then try again.'],
    ['Code EXPIRED', 'Code EXPIRED'],
  ])('a failed sign-in with %j reads %j', async (message, text) => {
    auth.verifyOtp.mockResolvedValueOnce(failure(message));
    show();
    await toCodeStep();
    await type('Code', '123456');
    await press('Sign in');
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByLabelText('Code')).toBeTruthy();
  });

  it('counts down 60 s before "Resend code" sends again and restarts the count', async () => {
    show();
    await toCodeStep();
    await seconds(59);
    expect(disabled('Resend code in 1s')).toBe(true);
    await seconds(1);
    expect(disabled('Resend code')).toBe(false);
    await press('Resend code');
    expect(auth.signInWithOtp).toHaveBeenCalledTimes(2);
    expect(button('Resend code in 60s')).toBeTruthy();
  });

  it('cannot go back to another address while the code is checked', async () => {
    let answer!: (value: unknown) => void;
    auth.verifyOtp.mockReturnValueOnce(new Promise((r) => (answer = r)));
    show();
    await toCodeStep();
    await type('Code', '123456');
    await press('Sign in');
    expect(disabled('Use a different email')).toBe(true);
    await press('Use a different email');
    expect(pageText()).toContain('We sent a code to ada@example.com.');
    await act(async () => answer(failure('otp invalid')));
    expect(disabled('Use a different email')).toBe(false);
  });

  it('"Use a different email" goes back with the address kept and the error cleared', async () => {
    auth.verifyOtp.mockResolvedValueOnce(failure('otp invalid'));
    show();
    await toCodeStep();
    await type('Code', '999999');
    await press('Sign in');
    expect(screen.getByText('That code is wrong or has expired.')).toBeTruthy();

    await press('Use a different email');
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('ada@example.com');
    expect(screen.queryByText('That code is wrong or has expired.')).toBeNull();

    await toCodeStep('bob@example.org');
    expect(pageText()).toContain('We sent a code to bob@example.org.');
    expect((screen.getByLabelText('Code') as HTMLInputElement).value).toBe('');
  });
});

describe('review account', () => {
  it('asks for the password without e-mailing anything', async () => {
    show();
    await toCodeStep(' Review@Quorvex.app');
    expect(auth.signInWithOtp).not.toHaveBeenCalled();
    expect(pageText()).toContain('Enter the review password for review@quorvex.app.');
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    expect([password.type, password.maxLength, password.placeholder, password.autocomplete]).toEqual([
      'password',
      72,
      '',
      'current-password',
    ]);
    expect(screen.queryByRole('button', { name: /Resend code/ })).toBeNull();

    await type('Password', '  abcde ');
    expect(disabled('Sign in')).toBe(true);
    await type('Password', '  abc def ');
    await press('Sign in');
    expect(auth.signInWithPassword).toHaveBeenCalledWith({ email: 'review@quorvex.app', password: 'abc def' });
    expect(auth.verifyOtp).not.toHaveBeenCalled();
  });
});
