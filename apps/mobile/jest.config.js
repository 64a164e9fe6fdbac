/** @type {import('jest').Config} */
module.exports = {
  preset: 'jest-expo/web',
  setupFiles: ['<rootDir>/jest.setup.ts'],
  // The same alias as tsconfig.json's paths, which Metro reads for the build.
  moduleNameMapper: { '^@/(.*)$': '<rootDir>/src/$1' },
  // The web export is read by __tests__/export.test.ts as files, never as modules.
  modulePathIgnorePatterns: ['<rootDir>/dist/'],
};
