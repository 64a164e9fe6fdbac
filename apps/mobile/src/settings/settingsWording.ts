// The settings screen's texts and list rules, without React.
import type { Appearance } from '@/ui';
import { deviceWord } from '@/ui';

export const FINISHED = 'finished';

/** The alert types after turning finished alerts on or off: every `finished` out, one put back at the end. */
export function withFinished(previous: readonly string[], on: boolean): string[] {
  const rest = previous.filter((t) => t !== FINISHED);
  return on ? [...rest, FINISHED] : rest;
}

/** The switch shows on while the types are not loaded. */
export const finishedOn = (types: readonly string[] | null) => types === null || types.includes(FINISHED);

export const finishedDetail = (types: readonly string[] | null) =>
  types !== null && !types.includes(FINISHED)
    ? 'Only listed here. You still get told when one needs you or fails.'
    : 'Notifies you each time. You always get told when one needs you or fails.';

export const APPEARANCE_CHOICES: readonly { value: Appearance; label: string }[] = [
  { value: 'system', label: `Same as ${deviceWord}` },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

export type Confirmation = { title: string; message: string; confirm: string };

export const removePhoneQuestion = (name: string): Confirmation => ({
  title: `Remove “${name}”?`,
  message: 'It stops getting alerts. If Quorvex is opened on it while signed in, it connects again.',
  confirm: 'Remove',
});

export const signOutDeviceQuestion = (title: string, origin: string): Confirmation => ({
  title: `Sign out “${title}”?`,
  message: `${origin} It loses access at once, and needs a new code from your email to sign in again.`,
  confirm: 'Sign out',
});

export const signOutOthersQuestion = (email: string | null | undefined): Confirmation => ({
  title: 'Sign out everywhere else?',
  message: `Every other phone, computer and browser signed in as ${email || 'you'} is signed out, and other phones stop getting alerts. Computers connected with quorvex stay connected.`,
  confirm: 'Sign out the others',
});

export const SIGN_OUT_QUESTION: Confirmation = {
  title: 'Sign out?',
  message:
    'Alerts stop showing in this app until you sign in again. Notifications from quorvex on this computer go on.',
  confirm: 'Sign out',
};

export const DELETE_QUESTION: Confirmation = {
  title: 'Delete your account?',
  message: 'Your computers are disconnected and your alerts and settings are deleted. This can’t be undone.',
  confirm: 'Delete account',
};

export const EMAIL_ALERTS_PREFIX = "Couldn't load your email alerts setting";

export const footerLinks = (site: string) => ({ privacy: `${site}/privacy`, support: `${site}/support` });
