// The one place that talks to the desktop host. Every host command is wrapped here with its fixed
// arguments and its own way of handling a rejection, so no screen builds a command call itself.
import { onUserEnd } from '@/session/userScope';

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

interface HostGlobal {
  invoke: Invoke;
}

function host(): HostGlobal | undefined {
  return (globalThis as { __HOST__?: HostGlobal }).__HOST__;
}

/** How long a host call may take, unless it waits on the user. */
export const HOST_CALL_MS = 30_000;
// Answered when the user answers, however long that takes: a dialog, and the storage key, for which the
// system may ask the user to unlock the secret store.
const WAITS_ON_USER = new Set(['dialog.message', 'storage_key']);

/**
 * Calls the host. A call the host never answers would hold its caller for good (a control disabled, a
 * spinner up): one not answered within HOST_CALL_MS fails instead.
 */
function invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  const h = host();
  if (!h) return Promise.reject('not in the desktop app');
  const call = args === undefined ? h.invoke(command) : h.invoke(command, args);
  if (WAITS_ON_USER.has(command)) return call;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`The computer did not answer within ${HOST_CALL_MS / 1000} s.`)),
      HOST_CALL_MS,
    );
  });
  return Promise.race([call, expired]).finally(() => clearTimeout(timer));
}

/** Whether the page runs inside the desktop host; decided once, when the page loads. */
export const inDesktopApp: boolean = host() !== undefined;

export interface ThisComputer {
  app_version: string;
  machine_key: string | null;
  name: string | null;
  os: string;
}

export interface ComputerAccess {
  platform?: string;
  remote_prompts?: boolean;
  remote_folders?: string[] | null;
  accessibility?: boolean | null;
  screen_recording?: boolean | null;
  can_run_as_admin?: boolean;
  run_as_admin?: boolean;
  error?: string | null;
  [key: string]: unknown;
}

export type RemotePromptsAction = 'on' | 'off' | 'add' | 'remove';

const FALLBACK_COMPUTER: ThisComputer = { name: null, os: '', app_version: '', machine_key: null };

let claudeInstalled: Promise<boolean> | null = null;

/** Shows the open-alert count in the tray; never waits and never fails. */
export function setOpenCount(n: number): void {
  invoke('set_open_count', { count: n }).catch(() => undefined);
}
// The count is the signed-in user's: without one the tray reads "Quorvex".
onUserEnd(() => setOpenCount(0));

/** Whether the Claude desktop application's link protocol is registered; asked once per page load. */
export function claudeAppInstalled(): Promise<boolean> {
  if (!claudeInstalled) {
    claudeInstalled = invoke('claude_app_installed').then(
      (answer) => answer === true,
      () => false,
    );
  }
  return claudeInstalled;
}

/** Opens a session link in a local application; false when the host could not. */
export function openInApp(url: string): Promise<boolean> {
  return invoke('open_in_app', { url }).then(
    (answer) => answer === true,
    () => false,
  );
}

export function thisComputer(): Promise<ThisComputer> {
  return invoke('this_computer').then(
    (answer) => answer as ThisComputer,
    () => ({ ...FALLBACK_COMPUTER }),
  );
}

export function computerAccess(request = false): Promise<ComputerAccess> {
  return invoke('computer_access', { request }) as Promise<ComputerAccess>;
}

export async function setRunAsAdmin(on: boolean): Promise<void> {
  await invoke('set_run_as_admin', { on });
}

export async function openPrivacySettings(pane: string): Promise<void> {
  await invoke('open_privacy_settings', { pane });
}

export async function setRemotePrompts(action: RemotePromptsAction, folder?: string | null): Promise<string> {
  const answer = await invoke('remote_prompts', { action, folder: folder ?? null });
  return answer == null ? '' : String(answer);
}

/**
 * The per-user key (base64 of 32 bytes) that the host keeps in the system's secret store; the page
 * encrypts its stored session with it. Asked once per page load; a failure is passed on.
 */
let storageKeyAnswer: Promise<string> | null = null;
export function storageKey(): Promise<string> {
  if (!storageKeyAnswer) {
    storageKeyAnswer = invoke('storage_key').then((answer) => {
      if (typeof answer !== 'string' || answer === '') throw 'the host gave no storage key';
      return answer;
    });
    storageKeyAnswer.catch(() => {
      storageKeyAnswer = null;
    });
  }
  return storageKeyAnswer;
}

/** A native warning dialog whose first button confirms; true when the user confirmed. */
export async function askNative(title: string, message: string, okLabel: string): Promise<boolean> {
  const answer = await invoke('dialog.message', {
    title,
    message,
    kind: 'warning',
    ok_label: okLabel,
    cancel_label: 'Cancel',
  });
  return answer === okLabel || answer === 'Ok';
}

/** Opens an https, http or claude link through the system. */
export async function openExternal(url: string): Promise<boolean> {
  await invoke('opener.open_url', { url });
  return true;
}

export async function openLink(url: string): Promise<void> {
  await openExternal(url);
}
