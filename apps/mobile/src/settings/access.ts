// The texts and rules of the section that controls this computer, without React.
import type { ComputerAccess } from '@/host';

export const POLL_MS = 4000;

export const ADMIN_WARNING =
  'Sessions you start from your phone will run as administrator on this PC, so they can use installers, Task Manager and admin windows. Anyone who can sign in to your Quorvex account could run prompts here with admin rights. Windows will ask you to confirm.';

export const CHECKING = 'Checking…';

export function introText(record: ComputerAccess | null): string {
  switch (record?.platform) {
    case 'darwin':
      return 'Sessions you start from your phone can see the screen and use the mouse and keyboard here once quorvex has these. Only you, at this Mac, can turn them on.';
    case 'windows':
      return 'Sessions you start from your phone use the mouse and keyboard here. Windows keeps them out of admin windows unless quorvex runs as administrator, which only you, at this PC, can turn on.';
    default:
      return 'Checking what sessions from your phone can do here…';
  }
}

export function remotePromptsDetail(record: ComputerAccess | null): string {
  if (!record) return CHECKING;
  return record.remote_prompts === true
    ? 'On, in the folders below, with Remote Control'
    : 'Off. Only you, at this computer, can turn it on';
}

export function adminDetail(record: ComputerAccess | null): string {
  if (record?.can_run_as_admin === false) return "This Windows account isn't an administrator";
  if (record?.run_as_admin === true) return 'Sessions from your phone can use admin windows';
  return 'Off. Windows will ask you to confirm';
}

export function permissionDetail(value: boolean | null | undefined): string {
  if (value === true) return 'On';
  if (value === false) return 'Off: click to turn on for quorvex';
  return CHECKING;
}

/** The folder's last name; the path itself when it has none. */
export function folderTitle(path: string): string {
  return (
    path
      .split(/[/\\]/)
      .filter((p) => p !== '')
      .at(-1) ?? path
  );
}

export const remoteFolders = (record: ComputerAccess | null): string[] =>
  Array.isArray(record?.remote_folders) ? record.remote_folders : [];

/**
 * The companion program's warnings in its answer: lines marked with "!", each with the first indented
 * line after it, without their marks and leading blanks, joined by one blank.
 */
export function noticeFromAnswer(text: string): string {
  const lines = text.split('\n');
  const kept = lines.filter(
    (line, i) => line.startsWith('!') || (i > 0 && line.startsWith('  ') && lines[i - 1].startsWith('!')),
  );
  return kept.map((line) => line.replace(/^[! ]+/, '')).join(' ');
}

export const removeFolderMessage = (folder: string) => `Your phone won't be able to start sessions in ${folder}.`;
