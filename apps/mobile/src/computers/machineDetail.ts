// A computer's detail line in lists: its platform and when it was last seen.
import type { Machine } from '@/backend';
import { relativeTime } from '@/session';

const PLATFORM_NAMES: ReadonlyMap<string, string> = new Map([
  ['darwin', 'macOS'],
  ['windows', 'Windows'],
  ['linux', 'Linux'],
]);

export function machineDetail(
  machine: Pick<Machine, 'platform' | 'last_seen_at' | 'revoked_at'>,
  now: Date = new Date(),
): string {
  const parts: string[] = [];
  if (machine.platform) parts.push(PLATFORM_NAMES.get(machine.platform) ?? machine.platform);
  if (machine.revoked_at) parts.push('Revoked');
  else if (machine.last_seen_at) parts.push(`Last seen ${relativeTime(machine.last_seen_at, now)}`);
  else parts.push('Not seen yet');
  return parts.join(' · ');
}
