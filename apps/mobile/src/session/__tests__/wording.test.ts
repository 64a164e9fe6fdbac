import { relativeTime } from '../../time';
import type { SignIn } from '../signIns';
import { describeUserAgent, signInDetail, signInOrigin, signInTitle } from '../wording';

const UA = {
  edgeWindows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36 Edg/126.0',
  chromeMac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 Chrome/126.0 Safari/537.36',
  operaLinux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/126.0 Safari/537.36 OPR/111.0',
  firefoxAndroid: 'Mozilla/5.0 (Android 14; Mobile; rv:127.0) Gecko/127.0 Firefox/127.0',
  safariIpad: 'Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Version/17.5 Safari/604.1',
  chromeIphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) CriOS/126.0 Mobile/15E148 Safari/604.1',
  iosApp: 'Quorvex/3 CFNetwork/1494.0.7 Darwin/23.4.0',
  androidApp: 'OkHttp/4.12.0',
};

describe('describeUserAgent', () => {
  it.each([
    [UA.edgeWindows, 'Edge on Windows'],
    [UA.chromeMac, 'Chrome on macOS'],
    [UA.operaLinux, 'Opera on Linux'],
    [UA.firefoxAndroid, 'Firefox on Android'],
    [UA.safariIpad, 'Safari on iPad'],
    [UA.chromeIphone, 'Chrome on iPhone'],
    [UA.iosApp, 'iPhone'],
    [UA.androidApp, 'Android phone'],
    ['Mozilla/5.0 (CrOS x86_64) something', 'A browser on Linux'],
    ['curl/8.5 Firefox/1', 'Firefox'],
    ['Mozilla/5.0 CFNetwork Darwin/23', null],
    ['chrome/126 windows', null],
    ['', null],
  ])('%j gives %j', (ua, expected) => expect(describeUserAgent(ua)).toBe(expected));
});

const base: SignIn = {
  id: 's1',
  kind: 'desktop',
  name: null,
  machine_name: null,
  machine_id: null,
  user_agent: null,
  os: null,
  gets_alerts: false,
  current: false,
  last_active_at: '2025-06-01T11:55:00Z',
  signed_in_at: '2025-03-03T10:00:00Z',
  ip: null,
};
const NOW = new Date('2025-06-01T12:00:00Z');

describe('signInTitle', () => {
  it.each([
    [{ machine_name: 'Studio PC', name: 'DESKTOP-1' }, 'Studio PC'],
    [{ name: 'DESKTOP-1' }, 'DESKTOP-1'],
    [{}, 'A computer'],
    [{ kind: 'ios' }, 'iPhone'],
    [{ kind: 'android' }, 'Android phone'],
    [{ kind: 'ios', name: 'Ann’s iPhone' }, 'Ann’s iPhone'],
    [{ kind: 'web', name: 'Work browser' }, 'Work browser'],
    [{ kind: 'web', user_agent: UA.edgeWindows }, 'Edge on Windows'],
    [{ kind: null, name: 'ignored', user_agent: UA.androidApp }, 'Android phone'],
    [{ kind: 'web', user_agent: 'curl/8.5' }, 'Unknown device'],
    [{ kind: 'web' }, 'Unknown device'],
  ] as [Partial<SignIn>, string][])('%j is titled %j', (over, title) => {
    expect(signInTitle({ ...base, ...over })).toBe(title);
  });
});

describe('signInDetail', () => {
  it.each([
    [{ os: 'linux', current: true }, 'Linux app · not in Computers · this one'],
    [{ os: 'windows', machine_id: 'm1' }, 'Windows app · also in Computers · 5m ago'],
    [{ os: 'darwin' }, 'macOS app · not in Computers · 5m ago'],
    [{ os: 'macos' }, 'macOS app · not in Computers · 5m ago'],
    [{ os: 'plan9' }, 'Desktop app · not in Computers · 5m ago'],
    [{ os: 'constructor' }, 'Desktop app · not in Computers · 5m ago'],
    [{ kind: 'ios', gets_alerts: true }, 'iPhone app · gets alerts · 5m ago'],
    [{ kind: 'android' }, 'Android app · no notifications · 5m ago'],
    [{ kind: 'web', last_active_at: '2025-06-01T11:59:30Z' }, 'Browser · just now'],
    [{ kind: null, user_agent: 'Quorvex CFNetwork/1494' }, 'Phone app, older version · 5m ago'],
    [{ kind: null, user_agent: 'OKHTTP/4' }, 'Phone app, older version · 5m ago'],
    [{ kind: null, user_agent: UA.edgeWindows }, 'Browser or older app · 5m ago'],
    [{ kind: null }, 'Browser or older app · 5m ago'],
  ] as [Partial<SignIn>, string][])('%j gives %j', (over, detail) => {
    expect(signInDetail({ ...base, ...over }, NOW)).toBe(detail);
  });
});

describe('signInOrigin', () => {
  it('names the local date and the address when there is one', () => {
    const date = new Date(base.signed_in_at).toLocaleDateString(undefined, {
      day: 'numeric',
      month: 'short',
      year: 'numeric',
    });
    expect(signInOrigin({ ...base, ip: '203.0.113.7' })).toBe(`Signed in ${date} from 203.0.113.7.`);
    expect(signInOrigin(base)).toBe(`Signed in ${date}.`);
  });
});

describe('relativeTime', () => {
  const ago = (s: number) => new Date(NOW.getTime() - s * 1000).toISOString();
  it.each([
    [44, 'just now'],
    [45, '1m ago'],
    [90, '2m ago'],
    [3570, '60m ago'],
    [3599, '60m ago'],
    [3600, '1h ago'],
    [5400, '2h ago'],
    [86399, '24h ago'],
    [86400, '1d ago'],
    [561600, '7d ago'],
    [604799, '7d ago'],
    [-600, 'just now'],
  ])('%p s ago gives %j', (s, text) => expect(relativeTime(ago(s), NOW)).toBe(text));

  it('gives the local date from a week on, and nothing for a time it cannot read', () => {
    expect(relativeTime(ago(604800), NOW)).toBe(new Date(ago(604800)).toLocaleDateString());
    expect(relativeTime('yesterday', NOW)).toBe('');
  });
});
