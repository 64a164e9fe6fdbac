import { reviewEmailSetting } from '../../config';
import {
  REVIEW_EMAIL,
  WRONG_CODE,
  enteredValue,
  isReviewAddress,
  isValidAddress,
  normaliseAddress,
  resendTitle,
  sendErrorText,
  signInErrorText,
} from '../rules';

describe('address', () => {
  it.each([
    ['  Ada@Example.COM ', 'ada@example.com'],
    ['\tbob@x.io\n', 'bob@x.io'],
    ['', ''],
  ])('%j is sent as %j', (typed, sent) => {
    expect(normaliseAddress(typed)).toBe(sent);
  });

  it.each([
    ['a@b.c', true],
    ['ada@example.com', true],
    ['a.b@c.d.e', true],
    ['ada@example', false],
    ['ada@.com', false],
    ['ada@example.', false],
    ['@example.com', false],
    ['ada@@example.com', false],
    ['ada @example.com', false],
    ['ada@exa mple.com', false],
    ['', false],
  ])('%j valid: %s', (address, valid) => {
    expect(isValidAddress(address)).toBe(valid);
  });
});

describe('review address', () => {
  it('defaults to the product domain and is compared normalised', () => {
    expect(REVIEW_EMAIL).toBe('review@quorvex.app');
    expect(isReviewAddress(normaliseAddress(' Review@Quorvex.App '))).toBe(true);
    expect(isReviewAddress('reviewer@quorvex.app')).toBe(false);
  });

  it.each([
    [{}, 'review@quorvex.app'],
    [{ review_email: ' Store@Quorvex.App ' }, 'store@quorvex.app'],
  ])('is taken from the build settings %j', (raw, address) => {
    expect(reviewEmailSetting(raw)).toBe(address);
  });

  it.each([[''], ['  '], [42], [null]])('refuses the setting %j', (value) => {
    expect(() => reviewEmailSetting({ review_email: value })).toThrow('"review_email"');
  });
});

describe('entered value', () => {
  it.each([
    ['123456', '123456'],
    ['123 456', '123456'],
    ['123-456', '123456'],
    [' 12a34b56 ', '123456'],
    ['١٢٣٤٥٦', ''],
    ['', ''],
  ])('a code typed %j is sent as %j', (typed, sent) => {
    expect(enteredValue(typed, false)).toBe(sent);
  });

  it('keeps the review password whole but trimmed', () => {
    expect(enteredValue('  pass word-1 ', true)).toBe('pass word-1');
  });
});

describe('error wording', () => {
  it.each([
    ['Failed to fetch', 'No internet connection. Check Wi-Fi or mobile data, then try again.'],
    ['Token has expired or is invalid', WRONG_CODE],
    ['Invalid JWT', 'You were signed out. Sign in again.'],
    ['otp invalid', WRONG_CODE],
    ['Code EXPIRED', 'Code EXPIRED'],
    ['Invalid login credentials', 'Invalid login credentials'],
    ['Too many requests', 'Too many tries. Wait a minute, then try again.'],
    ['Signups not allowed for otp', 'Signups not allowed for otp'],
  ])('a failed sign-in with %j reads %j', (message, text) => {
    expect(signInErrorText(message)).toBe(text);
  });

  it.each([
    ['email rate limit exceeded', 'Too many tries. Wait a minute, then try again.'],
    ['Token has expired or is invalid', 'Token has expired or is invalid'],
    ['Signups not allowed for otp', 'Signups not allowed for otp'],
  ])('a failed send with %j reads %j', (message, text) => {
    expect(sendErrorText(message)).toBe(text);
  });
});

it.each([
  [60, 'Resend code in 60s'],
  [1, 'Resend code in 1s'],
  [0, 'Resend code'],
])('the resend button at %i reads %j', (countdown, title) => {
  expect(resendTitle(countdown)).toBe(title);
});
