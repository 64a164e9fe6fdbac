// Serves a web export on 127.0.0.1 the way the desktop host does: unknown paths answer index.html,
// and every answer carries the host's content security policy for the given service addresses.
// The export bakes in the addresses of config/settings.json; scripts are served with those replaced by
// the running stand-ins' addresses, so the tests need none of the fixed ports.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.ttf': 'font/ttf',
  '.css': 'text/css',
};

const wsOrigin = (origin) => origin.replace(/^http/, 'ws');

/** The policy the host sends, with the stand-ins' origins (ports included) for connections. */
export function contentSecurityPolicy({ backendUrl, relayUrl, siteUrl }) {
  const origin = (url) => new URL(url).origin;
  return [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob: https:",
    "font-src 'self' data:",
    `connect-src 'self' ipc: ${origin(backendUrl)} ${origin(relayUrl)} ${wsOrigin(origin(relayUrl))} ${origin(siteUrl)}`,
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
    "frame-src 'none'",
  ].join('; ');
}

async function fileFor(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  const path = normalize(join(root, decoded));
  if (path !== root && !path.startsWith(root + sep)) return null;
  try {
    return (await stat(path)).isFile() ? path : null;
  } catch {
    return null;
  }
}

/** Replaces each baked-in address (quoted, as the bundle holds it) by the running one; answers the count. */
function readdress(text, addresses) {
  let count = 0;
  for (const [baked, running] of addresses) {
    text = text.replaceAll(`"${baked}"`, () => {
      count++;
      return JSON.stringify(running);
    });
  }
  return { text, count };
}

/**
 * Starts the server for the export in `root`. `baked` and `services` hold `backendUrl`, `relayUrl` and
 * `siteUrl`: the addresses built in and the ones to use. Answers { url, close(), readdressed() }, the last
 * being how many addresses were replaced in the scripts served so far.
 */
export async function serveExport(root, baked, services) {
  const csp = contentSecurityPolicy(services);
  const addresses = ['backendUrl', 'relayUrl', 'siteUrl']
    .map((k) => [baked[k], services[k]])
    .filter(([from, to]) => from !== to);
  let replaced = 0;
  const server = createServer(async (req, res) => {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    const path = (await fileFor(root, pathname)) ?? join(root, 'index.html');
    let body = await readFile(path);
    if (extname(path) === '.js' && addresses.length) {
      const out = readdress(body.toString('utf8'), addresses);
      replaced += out.count;
      body = out.text;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream',
      'Content-Security-Policy': csp,
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    readdressed: () => replaced,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
