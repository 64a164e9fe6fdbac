import { useCallback, useEffect, useRef, useState } from 'react';

import { auth, type AuthAnswer } from '@/backend';

import {
  CODE_MIN,
  RESEND_SECONDS,
  enteredValue,
  isReviewAddress,
  isValidAddress,
  messageOf,
  normaliseAddress,
  sendErrorText,
  signInErrorText,
} from './rules';

export type Step = 'email' | 'code';

// A request that throws instead of answering an error is worded the same way.
async function attempt(request: () => Promise<AuthAnswer>): Promise<string | null> {
  try {
    const { error } = await request();
    return error ? messageOf(error) : null;
  } catch (thrown) {
    return messageOf(thrown);
  }
}

/** The sign-in screen's state and actions. Success is not handled here: the session's arrival replaces the screen. */
export function useSignIn() {
  const [step, setStep] = useState<Step>('email');
  const [addressText, setAddressText] = useState('');
  const [codeText, setCodeText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [countdown, setCountdown] = useState(0);
  // Guards against a second request between a press and the re-render that disables the button.
  const busyRef = useRef(false);

  const address = normaliseAddress(addressText);
  const addressValid = isValidAddress(address);
  const review = isReviewAddress(address);
  const value = enteredValue(codeText, review);
  const canSignIn = value.length >= CODE_MIN;

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const run = useCallback(async (request: () => Promise<AuthAnswer>): Promise<string | null | undefined> => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    const failure = await attempt(request);
    busyRef.current = false;
    setBusy(false);
    return failure;
  }, []);

  const sendCode = useCallback(async () => {
    if (!addressValid) return;
    if (review) {
      setStep('code');
      setCodeText('');
      return;
    }
    const failure = await run(() => auth.sendCode(address));
    if (failure === undefined) return;
    if (failure !== null) {
      setError(sendErrorText(failure));
      return;
    }
    setStep('code');
    setCodeText('');
    setCountdown(RESEND_SECONDS);
  }, [address, addressValid, review, run]);

  const signIn = useCallback(async () => {
    if (!canSignIn) return;
    const failure = await run(() =>
      review ? auth.signInWithPassword(address, value) : auth.verifyCode(address, value),
    );
    if (failure) setError(signInErrorText(failure));
  }, [address, canSignIn, review, run, value]);

  // Not while a code is checked: its answer would sign in an address no longer shown.
  const backToEmail = useCallback(() => {
    if (busyRef.current) return;
    setStep('email');
    setError(null);
  }, []);

  return {
    step,
    addressText,
    setAddressText,
    codeText,
    setCodeText,
    busy,
    error,
    countdown,
    address,
    addressValid,
    review,
    canSignIn,
    sendCode,
    signIn,
    backToEmail,
  };
}
