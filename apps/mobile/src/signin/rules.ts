// The sign-in screen's rules, without React: what counts as an address, a code, and how failures read.
import { reviewEmail } from '@/config';
import { knownError } from '@/ui';

/** The app-store review account, which signs in with a password instead of an e-mailed code. */
export const REVIEW_EMAIL = reviewEmail;

export const CODE_MIN = 6;
export const CODE_MAX_LENGTH = 10;
export const PASSWORD_MAX_LENGTH = 72;
export const RESEND_SECONDS = 60;
export const WRONG_CODE = 'That code is wrong or has expired.';

const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The address as it is sent and shown: trimmed, lower case. */
export function normaliseAddress(text: string): string {
  return text.trim().toLowerCase();
}

export function isValidAddress(address: string): boolean {
  return ADDRESS.test(address);
}

export function isReviewAddress(address: string): boolean {
  return address === REVIEW_EMAIL;
}

/** What is sent as the code: the password trimmed for the review account, otherwise only the digits. */
export function enteredValue(codeText: string, review: boolean): string {
  return review ? codeText.trim() : codeText.replace(/[^0-9]/g, '');
}

/** The text of a failed send: the friendly wording when there is one, else the service's message. */
export function sendErrorText(message: string): string {
  return knownError(message) ?? message;
}

/** The text of a failed sign-in; "expired" and "invalid" are matched as written, letter case included. */
export function signInErrorText(message: string): string {
  const known = knownError(message);
  if (known) return known;
  if (message.includes('expired') || message.includes('invalid')) return WRONG_CODE;
  return message;
}

export function resendTitle(countdown: number): string {
  return countdown > 0 ? `Resend code in ${countdown}s` : 'Resend code';
}

/** The message of a thrown value or of an error answer. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}
