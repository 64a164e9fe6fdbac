// Install commands, the approval code's form, and the wizard's first tab.
import { defaultOsTab, formatUserCode, installCommands, isCompleteCode, pairingCommand } from '../pairing';

describe('formatUserCode', () => {
  it.each([
    ['abcd1234', 'ABCD-1234'],
    ['ab-cd', 'ABCD'],
    ['abcd', 'ABCD'],
    ['abcde', 'ABCD-E'],
    ['ABCD-1234-5678', 'ABCD-1234'],
    ['', ''],
    ['ab cd 12 34', 'ABCD-1234'],
    ['äb😀c_d', 'BCD'],
  ])('%j gives %j', (text, code) => {
    expect(formatUserCode(text)).toBe(code);
  });
});

describe('isCompleteCode', () => {
  it.each([
    ['ABCD-1234', true],
    ['ABCD-123', false],
    ['ABCD1234', false],
    ['abcd-1234', false],
    ['', false],
  ])('%j is %p', (code, complete) => {
    expect(isCompleteCode(code)).toBe(complete);
  });
});

describe('pairingCommand', () => {
  const commands = installCommands('https://quorvex.example');
  it('builds both install commands from the site', () => {
    expect(commands).toEqual({
      unix: 'curl -fsSL https://quorvex.example/install.sh | sh',
      windows: 'irm https://quorvex.example/install.ps1 | iex',
    });
  });

  it.each([
    ['windows', "$env:QUORVEX_PAIR='k3y9'; irm https://quorvex.example/install.ps1 | iex"],
    ['unix', 'curl -fsSL https://quorvex.example/install.sh | sh -s -- k3y9'],
    ['anything else', 'curl -fsSL https://quorvex.example/install.sh | sh -s -- k3y9'],
  ])('for %s', (os, command) => {
    expect(pairingCommand(os, 'k3y9', commands)).toBe(command);
  });
});

describe('defaultOsTab', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['something WIN something', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'unix'],
    ['', 'unix'],
  ])('%j gives %s', (ua, tab) => {
    expect(defaultOsTab(ua)).toBe(tab);
  });
});
