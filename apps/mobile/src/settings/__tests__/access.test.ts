// The wording and rules of the section for this computer.
import {
  adminDetail,
  folderTitle,
  introText,
  noticeFromAnswer,
  permissionDetail,
  remotePromptsDetail,
} from '../access';

describe('noticeFromAnswer', () => {
  it.each([
    [
      'a marked line and the first indented line after it',
      'Remote prompts are on.\n! quorvex watch is not running\n  Start it with: quorvex watch\n  or reboot',
      'quorvex watch is not running Start it with: quorvex watch',
    ],
    ['no marked line', 'Done.\n  indented but not after a mark', ''],
    ['an indented first line', '  ! not a mark at the start\nok', ''],
    ['two marks, runs of marks and blanks removed', '!! first\n! ! second', 'first second'],
    ['a carriage return stays part of the line', '! one\r\n  two\r\n', 'one\r two\r'],
    ['an indented line after an indented line', '! a\n  b\n  c\n! d', 'a b d'],
    ['the empty answer', '', ''],
  ])('%s', (_, answer, notice) => {
    expect(noticeFromAnswer(answer)).toBe(notice);
  });
});

describe('folderTitle', () => {
  it.each([
    ['/home/sam/code/api', 'api'],
    ['C:\\Users\\sam\\code\\web\\', 'web'],
    ['/Users/sam/mixed\\dir/', 'dir'],
    ['/', '/'],
    ['\\\\', '\\\\'],
    ['', ''],
    ['plain', 'plain'],
  ])('%j gives %j', (path, title) => {
    expect(folderTitle(path)).toBe(title);
  });
});

describe('details', () => {
  it.each([
    [null, 'Checking…'],
    [undefined, 'Checking…'],
    [true, 'On'],
    [false, 'Off: click to turn on for quorvex'],
  ])('permission %p reads %j', (value, text) => {
    expect(permissionDetail(value)).toBe(text);
  });

  it.each([
    [null, 'Checking what sessions from your phone can do here…'],
    [{ platform: 'linux' }, 'Checking what sessions from your phone can do here…'],
    [{ platform: 'windows' }, expect.stringMatching(/^Sessions you start from your phone use the mouse/)],
    [{ platform: 'darwin' }, expect.stringMatching(/at this Mac, can turn them on\.$/)],
  ])('introduction for %j', (record, text) => {
    expect(introText(record)).toEqual(text);
  });

  it.each([
    [null, 'Checking…'],
    [{}, 'Off. Only you, at this computer, can turn it on'],
    [{ remote_prompts: true }, 'On, in the folders below, with Remote Control'],
  ])('first switch for %j', (record, text) => {
    expect(remotePromptsDetail(record)).toBe(text);
  });

  it.each([
    [{ can_run_as_admin: false, run_as_admin: true }, "This Windows account isn't an administrator"],
    [{ can_run_as_admin: true, run_as_admin: true }, 'Sessions from your phone can use admin windows'],
    [{ run_as_admin: false }, 'Off. Windows will ask you to confirm'],
    [null, 'Off. Windows will ask you to confirm'],
  ])('administrator row for %j', (record, text) => {
    expect(adminDetail(record)).toBe(text);
  });
});
