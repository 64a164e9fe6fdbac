// The alert-type list rules and the confirmation texts of the settings screen.
import {
  finishedDetail,
  finishedOn,
  signOutDeviceQuestion,
  signOutOthersQuestion,
  withFinished,
} from '../settingsWording';

describe('finished alerts', () => {
  it.each([
    ['off drops every finished', ['finished', 'needs_input', 'finished', 'failed'], false, ['needs_input', 'failed']],
    [
      'on adds exactly one at the end',
      ['finished', 'needs_input', 'failed'],
      true,
      ['needs_input', 'failed', 'finished'],
    ],
    ['on from an empty list', [], true, ['finished']],
    ['off from an empty list', [], false, []],
  ])('%s', (_, before, on, after) => {
    expect(withFinished(before, on)).toEqual(after);
  });

  it('shows on, with the "each time" detail, before the types are loaded', () => {
    expect(finishedOn(null)).toBe(true);
    expect(finishedDetail(null)).toBe('Notifies you each time. You always get told when one needs you or fails.');
    expect(finishedOn(['needs_input'])).toBe(false);
    expect(finishedDetail(['needs_input'])).toBe('Only listed here. You still get told when one needs you or fails.');
  });
});

describe('confirmations', () => {
  it('names the device and where it signed in', () => {
    expect(signOutDeviceQuestion('Pixel 8', 'Signed in 3 Jan 2025 from 10.0.0.2.')).toEqual({
      title: 'Sign out “Pixel 8”?',
      message:
        'Signed in 3 Jan 2025 from 10.0.0.2. It loses access at once, and needs a new code from your email to sign in again.',
      confirm: 'Sign out',
    });
  });

  it.each([
    ['ann@x.test', 'signed in as ann@x.test is'],
    [null, 'signed in as you is'],
    ['', 'signed in as you is'],
  ])('signs out the others of %p', (email, words) => {
    expect(signOutOthersQuestion(email).message).toContain(words);
  });
});
