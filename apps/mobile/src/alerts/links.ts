// Session links: which may be opened, and how they are opened on this computer.
import { claudeAppInstalled, openExternal, openInApp } from '@/host';
import { claudeWebHost } from '@/config';

export const BLOCKED_SCHEMES: ReadonlySet<string> = new Set([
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

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

/** True when the trimmed link has a scheme and that scheme is not a blocked one. */
export function openable(link: string): boolean {
  const m = SCHEME.exec(link.trim());
  return m !== null && !BLOCKED_SCHEMES.has(m[1].toLowerCase());
}

const escaped = claudeWebHost.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const WEB_SESSION = new RegExp(`^https://${escaped}/code/((?:cse_|session_)[A-Za-z0-9_-]+)/?(?:[?#].*)?$`, 's');

/** The Claude desktop application's link for a web session link of Claude Code, else null. */
export function claudeAppLink(link: string): string | null {
  const m = WEB_SESSION.exec(link);
  return m ? `claude://code/${m[1]}` : null;
}

/**
 * Opens a session link: in the Claude desktop application when it is installed and the link is one of
 * its web sessions, else in a local application that takes the web link, else through the system.
 * A link that may not be opened is ignored; only the system opener's failure reaches the caller.
 */
export async function openSessionLink(link: string): Promise<void> {
  if (!openable(link)) return;
  let target = link;
  const app = claudeAppLink(link);
  if (app !== null && (await claudeAppInstalled())) {
    target = app;
  } else if ((link.startsWith('http://') || link.startsWith('https://')) && (await openInApp(link))) {
    return;
  }
  await openExternal(target);
}
