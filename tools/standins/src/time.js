// Timestamps as the hosted backend writes them: ISO 8601 in UTC with microseconds and "+00:00",
// e.g. 2026-01-31T09:15:00.123456+00:00. One fixed form makes text order equal time order, which the
// page relies on (it sorts created_at as text) and which the SQL filters rely on.

const TIME_RE =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$/;

/** Formats microseconds since the epoch in the backend's form. */
export function formatUs(us) {
  const ms = Math.floor(us / 1000);
  const micros = String(((us % 1_000_000) + 1_000_000) % 1_000_000).padStart(6, '0');
  return new Date(ms).toISOString().slice(0, 19) + '.' + micros + '+00:00';
}

/** Reads a timestamp text (ISO 8601, with or without zone; no zone means UTC) as microseconds, or null. */
export function parseTimeUs(text) {
  if (typeof text !== 'string') return null;
  // A "+" typed unencoded in a query string arrives as a blank: "...:05.678901 00:00".
  const m = TIME_RE.exec(text.trim().replace(/(\d{2}:\d{2}:\d{2}(?:\.\d+)?) (\d{2}(?::?\d{2})?)$/, '$1+$2'));
  if (!m) return null;
  const [, y, mo, d, h = '0', mi = '0', s = '0', frac = '', zone = 'Z'] = m;
  const ms = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s);
  if (!Number.isFinite(ms)) return null;
  const check = new Date(ms);
  if (check.getUTCDate() !== +d || check.getUTCHours() !== +h || +mi > 59 || +s > 59) return null;
  let offsetMin = 0;
  if (zone !== 'Z' && zone !== 'z') {
    const sign = zone[0] === '-' ? -1 : 1;
    const digits = zone.slice(1).replace(':', '');
    offsetMin = sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2, 4) || 0));
  }
  const micros = Number((frac + '000000').slice(0, 6));
  return (ms - offsetMin * 60_000) * 1000 + micros;
}

/** The backend's form of a timestamp text, or null when the text is not a time. */
export function normalizeTime(text) {
  const us = parseTimeUs(text);
  return us === null ? null : formatUs(us);
}

/**
 * The stand-in's clock. `offsetMs` moves it (tests use it to pass days); `stamp` answers strictly
 * increasing timestamps, so rows written one after another keep their order.
 */
export function createClock() {
  let last = 0;
  const clock = {
    offsetMs: 0,
    nowMs: () => Date.now() + clock.offsetMs,
    stamp() {
      let us = clock.nowMs() * 1000;
      if (us <= last && last - us < 1000) us = last + 1; // same millisecond: keep the order
      last = us;
      return formatUs(us);
    },
    /** The timestamp `ms` milliseconds from now (negative: in the past). */
    fromNow: (ms) => formatUs((clock.nowMs() + ms) * 1000),
  };
  return clock;
}
