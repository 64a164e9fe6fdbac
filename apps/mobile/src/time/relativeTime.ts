// How long ago a backend time was, in the short form list rows use.

/** "just now", "5m ago", "3h ago", "2d ago", or the local numeric date from a week on; "" for no time. */
export function relativeTime(time: string, now: Date = new Date()): string {
  const then = new Date(time);
  if (Number.isNaN(then.getTime())) return '';
  const s = Math.max(0, Math.round((now.getTime() - then.getTime()) / 1000));
  if (s < 45) return 'just now';
  if (s < 3600) return `${Math.max(1, Math.round(s / 60))}m ago`;
  if (s < 86400) return `${Math.round(s / 3600)}h ago`;
  if (s < 604800) return `${Math.round(s / 86400)}d ago`;
  return then.toLocaleDateString();
}
