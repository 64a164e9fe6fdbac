// Links the page cannot show itself: a click on an http, https, mailto or tel link that targets a
// new window, or is made with Ctrl or Shift held, opens through the system instead, within the
// link-opening scope like every other URL the page opens (a refused one is only logged).
(() => {
  'use strict';
  const host = window.__HOST__;
  if (!host) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];

  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start && start.closest('a[href]');
    if (!link) return;
    const newWindow = (link.target || '').toLowerCase() === '_blank';
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    host.invoke('opener.open_url', { url: url.href }).catch((error) => {
      console.error('could not open ' + url.href + ': ' + error);
    });
  });
})();
