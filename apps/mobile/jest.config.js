const { createHash } = require('node:crypto');
const { readFileSync } = require('node:fs');
const { tmpdir } = require('node:os');
const { join } = require('node:path');

// The transform writes app.json (the router's settings among it) into the modules it compiles, but its
// cache does not notice a change of that file, so each version of app.json gets a cache of its own.
const appConfig = createHash('sha256')
  .update(readFileSync(join(__dirname, 'app.json')))
  .digest('hex')
  .slice(0, 16);

/** @type {import('jest').Config} */
module.exports = {
  preset: 'jest-expo/web',
  setupFiles: ['<rootDir>/jest.setup.ts'],
  // The same alias as tsconfig.json's paths, which Metro reads for the build.
  moduleNameMapper: { '^@/(.*)$': '<rootDir>/src/$1' },
  cacheDirectory: join(tmpdir(), `jest-quorvex-${appConfig}`),
  // The web export is read by __tests__/export.test.ts as files, never as modules.
  modulePathIgnorePatterns: ['<rootDir>/dist/'],
  // Screen tests render through react-native-web and can take seconds each on a loaded 2-core machine.
  testTimeout: 30_000,
};
