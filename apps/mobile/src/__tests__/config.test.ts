import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import * as config from '../config';
import { pageSettings, trimTrailingSlash } from '../config';

const settingsPath = join(__dirname, '../../../../config/settings.json');
const settings = JSON.parse(readFileSync(settingsPath, 'utf8'));

describe('config', () => {
  it('takes its values from config/settings.json', () => {
    expect({
      backendUrl: config.backendUrl,
      backendKey: config.backendKey,
      apiUrl: config.apiUrl,
      siteUrl: config.siteUrl,
    }).toEqual({
      backendUrl: trimTrailingSlash(settings.backend_url),
      backendKey: settings.backend_publishable_key,
      apiUrl: trimTrailingSlash(settings.relay_url),
      siteUrl: trimTrailingSlash(settings.site_url),
    });
  });

  it('exposes no other settings to the page', () => {
    expect(Object.keys(pageSettings(settings)).sort()).toEqual(['apiUrl', 'backendKey', 'backendUrl', 'siteUrl']);
  });

  it.each([
    ['http://127.0.0.1:54321', 'http://127.0.0.1:54321'],
    ['http://127.0.0.1:54321/', 'http://127.0.0.1:54321'],
    ['https://relay.example//', 'https://relay.example'],
    ['https://example.com/base/', 'https://example.com/base'],
  ])('trims trailing slashes: %s', (input, expected) => {
    const record = { ...settings, backend_url: input, relay_url: input, site_url: input };
    const page = pageSettings(record);
    expect([page.backendUrl, page.apiUrl, page.siteUrl]).toEqual([expected, expected, expected]);
  });

  it('keeps the publishable key exactly as written', () => {
    expect(pageSettings({ ...settings, backend_publishable_key: 'key/' }).backendKey).toBe('key/');
  });

  it.each(['backend_url', 'backend_publishable_key', 'relay_url', 'site_url'])(
    'refuses a settings record without %s',
    (key) => {
      expect(() => pageSettings({ ...settings, [key]: undefined })).toThrow(`"${key}"`);
      expect(() => pageSettings({ ...settings, [key]: '' })).toThrow(`"${key}"`);
    },
  );
});
