/** @type {import('jest').Config} */
module.exports = {
  preset: 'jest-expo/web',
  setupFiles: ['<rootDir>/jest.setup.ts'],
  // The web export is read by __tests__/export.test.ts as files, never as modules.
  modulePathIgnorePatterns: ['<rootDir>/dist/'],
};
