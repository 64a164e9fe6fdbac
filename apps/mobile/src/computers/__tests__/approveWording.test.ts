// The approve screen's texts.
import { ageText, approveErrorText, deviceLine, deviceTitle, platformWord } from '../approveWording';

describe('ageText', () => {
  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [89, '1 minute ago'],
    [90, '2 minutes ago'],
    [3600, '60 minutes ago'],
  ])('%i s gives %j', (age, text) => {
    expect(ageText(age)).toBe(text);
  });
});

describe('the waiting computer', () => {
  it.each([
    ['darwin', 'Mac'],
    ['windows', 'Windows PC'],
    ['linux', 'Linux computer'],
    ['freebsd', 'Computer'],
    ['constructor', 'Computer'],
  ])('platform %s is a %s', (platform, word) => {
    expect(platformWord(platform)).toBe(word);
  });

  it('names the computer and where it asked from, when given', () => {
    const info = { hostname: 'kitchen-mac', platform: 'darwin', age_s: 130, requested_from: '10.0.0.7' };
    expect(deviceTitle(info)).toBe('Mac calling itself “kitchen-mac”');
    expect(deviceLine(info)).toBe('Asked 2 minutes ago from 10.0.0.7. The name is whatever that computer says it is.');
    const bare = { hostname: '', platform: 'plan9', age_s: 5, requested_from: null };
    expect(deviceTitle(bare)).toBe('Computer');
    expect(deviceLine(bare)).toBe('Asked just now. The name is whatever that computer says it is.');
  });
});

describe('approveErrorText', () => {
  it.each([
    [
      'invalid_or_expired_code',
      "That code doesn't match a waiting computer, or it expired. Run `quorvex login` again and enter the new code.",
    ],
    ['too_many_attempts', 'Too many wrong codes. Wait ten minutes, then try again.'],
    ['not_authenticated', "Couldn't approve. Quorvex is having trouble right now. Try again in a minute."],
    ['machine_gone', "Couldn't approve: machine_gone"],
    ['Failed to fetch', "Couldn't approve. No internet connection. Check Wi-Fi or mobile data, then try again."],
  ])('%s', (message, text) => {
    expect(approveErrorText(message)).toBe(text);
  });
});
