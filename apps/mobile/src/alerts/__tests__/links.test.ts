import { claudeAppInstalled, openExternal, openInApp } from '../../host/bridge';
import { claudeAppLink, openable, openSessionLink } from '../links';

jest.mock('../../host/bridge', () => ({
  claudeAppInstalled: jest.fn(),
  openInApp: jest.fn(),
  openExternal: jest.fn(),
}));

const installed = claudeAppInstalled as jest.Mock;
const inApp = openInApp as jest.Mock;
const external = openExternal as jest.Mock;

describe('openable', () => {
  it.each([
    ['https://claude.ai/code/session_1', true],
    ['http://localhost:3000', true],
    ['claude://code/session_1', true],
    ['vscode://file/x', true],
    ['  https://example.com  ', true],
    ['  JavaScript:alert(1)', false],
    ['\tDATA:text/html,x', false],
    [' Facetime-Audio:123 ', false],
    ['ITMS-SERVICES://x', false],
    ['TelPrompt:1', false],
    ['example.com/path', false],
    ['/code/session_1', false],
    ['1http://x', false],
    ['', false],
    ['  ', false],
  ])('%j is openable: %s', (link, expected) => {
    expect(openable(link)).toBe(expected);
  });
});

describe('claudeAppLink', () => {
  it.each([
    ['https://claude.ai/code/session_01abc', 'claude://code/session_01abc'],
    ['https://claude.ai/code/cse_x-Y_9', 'claude://code/cse_x-Y_9'],
    ['https://claude.ai/code/session_1/', 'claude://code/session_1'],
    ['https://claude.ai/code/session_1?from=mail', 'claude://code/session_1'],
    ['https://claude.ai/code/session_1/#top', 'claude://code/session_1'],
    ['http://claude.ai/code/session_1', null],
    ['https://claude.ai/chat/session_1', null],
    ['https://claude.ai/code/abc_1', null],
    ['https://claude.ai/code/Session_1', null],
    ['https://claude.ai/code/session_', null],
    ['https://claude.ai/code/session_1//', null],
    ['https://claude.ai/code/session_1/x', null],
    ['https://claude.ai.evil.test/code/session_1', null],
    [' https://claude.ai/code/session_1', null],
  ])('%s converts to %s', (link, expected) => {
    expect(claudeAppLink(link)).toBe(expected);
  });
});

describe('openSessionLink', () => {
  beforeEach(() => {
    jest.resetAllMocks();
    external.mockResolvedValue(true);
  });

  it('ignores a link that may not be opened', async () => {
    await openSessionLink(' javascript:alert(1)');
    await openSessionLink('no scheme here');
    expect(installed).not.toHaveBeenCalled();
    expect(inApp).not.toHaveBeenCalled();
    expect(external).not.toHaveBeenCalled();
  });

  it('opens a web session in the Claude application when it is installed', async () => {
    installed.mockResolvedValue(true);
    await openSessionLink('https://claude.ai/code/session_1?x=1');
    expect(inApp).not.toHaveBeenCalled();
    expect(external).toHaveBeenCalledWith('claude://code/session_1');
  });

  it('tries a local application, then the system, with the link unchanged', async () => {
    installed.mockResolvedValue(false);
    inApp.mockResolvedValue(false);
    await openSessionLink('https://claude.ai/code/session_1');
    expect(inApp).toHaveBeenCalledWith('https://claude.ai/code/session_1');
    expect(external).toHaveBeenCalledWith('https://claude.ai/code/session_1');
  });

  it('stops when a local application took the link, and asks about Claude only for its links', async () => {
    inApp.mockResolvedValue(true);
    await openSessionLink('https://example.com/run/1');
    expect(installed).not.toHaveBeenCalled();
    expect(external).not.toHaveBeenCalled();
  });

  it('hands other schemes to the system and passes its failure on', async () => {
    external.mockRejectedValue('not allowed');
    await expect(openSessionLink('vscode://open')).rejects.toBe('not allowed');
    expect(inApp).not.toHaveBeenCalled();
  });
});
