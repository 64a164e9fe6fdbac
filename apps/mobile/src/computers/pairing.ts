// The pairing helpers the setup wizard and the approve screen share: the install commands and the
// approval code's written form.
import { siteUrl } from '@/config';

export type OsFamily = 'unix' | 'windows';

/** The one-line install command per operating-system family, from the product's web site. */
export function installCommands(site: string): Record<OsFamily, string> {
  return {
    unix: `curl -fsSL ${site}/install.sh | sh`,
    windows: `irm ${site}/install.ps1 | iex`,
  };
}

export const INSTALL_COMMANDS: Readonly<Record<OsFamily, string>> = installCommands(siteUrl);

/** The install command with the pairing code built in: an environment variable on Windows, an argument elsewhere. */
export function pairingCommand(
  os: string,
  code: string,
  commands: Record<OsFamily, string> = INSTALL_COMMANDS,
): string {
  if (os === 'windows') return `$env:QUORVEX_PAIR='${code}'; ${commands.windows}`;
  return `${commands.unix} -s -- ${code}`;
}

/** Upper case, A-Z and 0-9 only, at most 8 characters, a dash after the fourth when more follow. */
export function formatUserCode(text: string): string {
  const code = text
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, '')
    .slice(0, 8);
  return code.length > 4 ? `${code.slice(0, 4)}-${code.slice(4)}` : code;
}

/** Four letters or digits, a dash, four more. */
export function isCompleteCode(code: string): boolean {
  return /^[A-Z0-9]{4}-[A-Z0-9]{4}$/.test(code);
}

/** The wizard's first tab: Windows when the user agent says "win" in any case. */
export function defaultOsTab(userAgent: string): OsFamily {
  return /win/i.test(userAgent) ? 'windows' : 'unix';
}
