// Opening a started session's link: in the Claude app when it is installed, else in a local application
// the companion program names, else through the system. Links with a dangerous scheme are ignored.
import { claudeAppInstalled, openExternal, openInApp } from '@/host';

const BLOCKED_SCHEMES = new Set([
  'javascript',
  'vbscript',
  'data',
  'file',
  'blob',
  'about',
  'intent',
  'content',
  'itms-services',
  'tel',
  'telprompt',
  'sms',
  'facetime',
  'facetime-audio',
]);

export function openable(link: string): boolean {
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(link.trim())?.[1];
  return scheme !== undefined && !BLOCKED_SCHEMES.has(scheme.toLowerCase());
}

export function claudeAppLink(link: string): string | null {
  const m = /^https:\/\/claude\.ai\/code\/((?:cse_|session_)[A-Za-z0-9_-]+)\/?(?:[?#].*)?$/.exec(link);
  return m ? `claude://code/${m[1]}` : null;
}

/** Fails only when the system's link opener fails. */
export async function openSessionLink(link: string): Promise<void> {
  if (!openable(link)) return;
  const app = claudeAppLink(link);
  let target = link;
  if (app && (await claudeAppInstalled())) target = app;
  else if ((link.startsWith('http://') || link.startsWith('https://')) && (await openInApp(link))) return;
  await openExternal(target);
}
