// Takes the place of the router's generated sitemap screen in the build (metro.config.js): the page has
// no sitemap route, so the screen, which lists the route files and system details, is left out.
export function Sitemap() {
  return null;
}

export function getNavOptions() {
  return {};
}
