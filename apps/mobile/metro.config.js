// Metro for the web export. The build settings live outside this package (config/settings.json at the
// repository root, shared with the native host), so that folder is watched too; src/config.ts imports it.
const path = require('node:path');
const { getDefaultConfig } = require('expo/metro-config');

const config = getDefaultConfig(__dirname);
config.watchFolders = [...(config.watchFolders ?? []), path.resolve(__dirname, '../../config')];

module.exports = config;
