// The page's lint rules, among them the boundaries between its parts: other parts reach a feature folder
// only through its index (`@/<feature>`), the host global only through the desktop bridge, and the backend
// client only through the backend's resource modules.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const TESTS = ['**/__tests__/**', 'jest.setup.ts'];

// The registry of what ends with a sign-in imports nothing, so that any module can register with it
// directly, without the import cycles the session's index would bring.
const deepAlias = {
  regex: '^@/(?!session/userScope$)[^/]+/',
  message: 'Import another feature through its index only: @/<feature>.',
};
const createClient = {
  name: '@supabase/supabase-js',
  importNames: ['createClient'],
  message: 'The backend client is created in src/backend/client.ts only.',
};
const restrictImports = (patterns, paths = [createClient]) => ['error', { patterns, paths }];
const leaving = (levels, where) => ({
  regex: `^(\\.\\./){${levels}}`,
  message: `Files of ${where} import each other relatively, and everything else through @/<feature>.`,
});

export default defineConfig(
  { ignores: ['dist/', '.expo/', 'node_modules/', 'public/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Images are bundled by requiring them.
      '@typescript-eslint/no-require-imports': ['error', { allow: ['\\.png$'] }],
      'no-restricted-globals': ['error', { name: '__HOST__', message: 'Reach the host through @/host.' }],
      'no-restricted-syntax': [
        'error',
        { selector: "Identifier[name='__HOST__']", message: 'Reach the host through @/host.' },
        { selector: "Literal[value='__HOST__']", message: 'Reach the host through @/host.' },
      ],
    },
  },
  { files: ['src/*.{ts,tsx}'], rules: { 'no-restricted-imports': restrictImports([deepAlias]) } },
  {
    files: ['src/*/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': restrictImports([deepAlias, leaving(1, 'a feature')]) },
  },
  {
    files: ['src/*/*/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': restrictImports([deepAlias, leaving(2, 'a feature')]) },
  },
  {
    files: ['app/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': restrictImports([deepAlias, leaving(1, 'the routes')]) },
  },
  {
    files: ['src/backend/client.ts'],
    rules: { 'no-restricted-imports': restrictImports([deepAlias, leaving(1, 'a feature')], []) },
  },
  { files: ['src/host/bridge.ts'], rules: { 'no-restricted-globals': 'off', 'no-restricted-syntax': 'off' } },
  {
    // Tests reach into the files they fake, and fake the host.
    files: TESTS,
    languageOptions: { globals: { ...globals.jest, ...globals.node } },
    rules: {
      'no-restricted-imports': 'off',
      'no-restricted-globals': 'off',
      'no-restricted-syntax': 'off',
      '@typescript-eslint/no-require-imports': 'off',
    },
  },
  {
    files: ['*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
    rules: { '@typescript-eslint/no-require-imports': 'off' },
  },
  {
    files: ['e2e/**/*.mjs', 'bench/**/*.mjs', '*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
