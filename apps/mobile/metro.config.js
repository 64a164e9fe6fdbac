// Metro for the web export. The build settings live outside this package (config/settings.json at the
// repository root, shared with the native host), so that folder is watched too; src/config.ts imports it.
const path = require('node:path');
const { getDefaultConfig } = require('expo/metro-config');

const config = getDefaultConfig(__dirname);
config.watchFolders = [...(config.watchFolders ?? []), path.resolve(__dirname, '../../config')];

// The router imports its sitemap screen even with the sitemap route turned off (app.json); an empty
// stand-in keeps that screen out of the bundles.
const SITEMAP_SCREEN = path.join('expo-router', 'build', 'views', 'Sitemap.js');
const NO_SITEMAP = path.resolve(__dirname, 'src/shell/noSitemap.ts');
config.resolver.resolveRequest = (context, moduleName, platform) => {
  const resolved = context.resolveRequest(context, moduleName, platform);
  if (resolved.type === 'sourceFile' && resolved.filePath.endsWith(SITEMAP_SCREEN)) {
    return { type: 'sourceFile', filePath: NO_SITEMAP };
  }
  return resolved;
};

module.exports = config;
