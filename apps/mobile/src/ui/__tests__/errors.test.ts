import { KNOWN_ERRORS, errorText, knownError } from '../errors';

const OFFLINE = 'No internet connection. Check Wi-Fi or mobile data, then try again.';
const RATE = 'Too many tries. Wait a minute, then try again.';
const SIGNED_OUT = 'You were signed out. Sign in again.';
const TROUBLE = 'Quorvex is having trouble right now. Try again in a minute.';

describe('knownError', () => {
  it('has four entries in order', () => {
    expect(KNOWN_ERRORS.map((e) => e.text)).toEqual([OFFLINE, RATE, SIGNED_OUT, TROUBLE]);
  });

  it.each([
    ['TypeError: Failed to fetch', OFFLINE],
    ['FETCH FAILED', OFFLINE],
    ['Network request failed', OFFLINE],
    ['java.net.UnknownHostException', OFFLINE],
    ['connect ECONNREFUSED 127.0.0.1:54321', OFFLINE],
    ['getaddrinfo ENOTFOUND example', OFFLINE],
    ['request time out', OFFLINE],
    ['Request Timeout', OFFLINE],
    ['the request timed out', OFFLINE],
    ['TimedOut', OFFLINE],
    ['AuthRetryableFetchError: boom', OFFLINE],
    ['The Internet connection appears to be offline.', OFFLINE],
    ['Email rate limit exceeded', RATE],
    ['Too Many Requests', RATE],
    ['status 429', RATE],
    ['429', RATE],
    ['(429)', RATE],
    ['For security purposes, you can only request this after 42 seconds.', RATE],
    ['over_email_send_rate_limit', RATE],
    ['JWT expired', TROUBLE],
    ['jwt EXPIRED', TROUBLE],
    ['Invalid JWT', SIGNED_OUT],
    ['Invalid Refresh Token: Refresh Token Not Found', SIGNED_OUT],
    ['Session not found', SIGNED_OUT],
    ['auth session missing!', SIGNED_OUT],
    ['session_ended', SIGNED_OUT],
    // A token that could not be renewed while the page is signed in: the backend's trouble.
    ['not_authenticated', TROUBLE],
    ['HTTP 503', TROUBLE],
    ['500', TROUBLE],
    ['error 599: odd', TROUBLE],
    ['Internal Server Error', TROUBLE],
    ['Service Unavailable', TROUBLE],
    ['502 Bad Gateway', TROUBLE],
    ['upstream connect error', TROUBLE],
    // The first matching entry wins.
    ['Failed to fetch (429)', OFFLINE],
    ['429 and 503', RATE],
  ])('%j reads %j', (message, text) => {
    expect(knownError(message)).toBe(text);
  });

  it.each([
    ['code 4290'],
    ['code 5030'],
    ['x429'],
    ['429x'],
    ['_503'],
    ['1503'],
    ['600'],
    ['499'],
    ['Token has expired or is invalid'],
    ['sessions not found'],
    [''],
  ])('%j matches no entry', (message) => {
    expect(knownError(message)).toBeNull();
  });
});

describe('errorText', () => {
  it('adds the friendly text after a full stop', () => {
    expect(errorText("Couldn't load alerts", 'TypeError: Failed to fetch')).toBe(`Couldn't load alerts. ${OFFLINE}`);
  });

  it('passes an unknown message on after a colon', () => {
    expect(errorText("Couldn't load alerts", 'duplicate key value')).toBe("Couldn't load alerts: duplicate key value");
  });
});
