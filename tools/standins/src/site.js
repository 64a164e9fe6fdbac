// The product web site stand-in: /privacy and /support placeholders, the install scripts, and
// /dl/... served from a folder when one is given. The update feed /dl/latest.json answers 204 (no
// update) unless that folder holds one or a signed update is offered.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, resolve, sep } from 'node:path';
import { feedRecord } from './update.js';
import { foreignHostMessage, hostAllowed } from './http.js';

const page = (title, text) =>
  `<!doctype html><html lang="en"><meta charset="utf-8"><title>${title} · Quorvex</title>` +
  `<body style="font-family:system-ui;max-width:40em;margin:3em auto"><h1>${title}</h1><p>${text}</p></body></html>\n`;

const FIXED = {
  '/privacy': [
    'text/html; charset=utf-8',
    page('Privacy', 'Placeholder page served by the local stand-in of the product web site.'),
  ],
  '/support': [
    'text/html; charset=utf-8',
    page('Support', 'Placeholder page served by the local stand-in of the product web site.'),
  ],
  '/install.sh': [
    'text/x-shellscript; charset=utf-8',
    '#!/bin/sh\n# Local stand-in for the Quorvex installer: it installs nothing.\n' +
      '# To connect a pretend computer with the pairing code given as argument, run from the repository:\n' +
      'echo "node tools/standins/bin/companion.mjs connect --code ${1:-<pairing code>}"\n',
  ],
  '/install.ps1': [
    'text/plain; charset=utf-8',
    '# Local stand-in for the Quorvex installer: it installs nothing.\n' +
      '# To connect a pretend computer with the pairing code in QUORVEX_PAIR, run from the repository:\n' +
      'Write-Output "node tools/standins/bin/companion.mjs connect --code $env:QUORVEX_PAIR"\n',
  ],
};

/**
 * Creates the site's HTTP server (not yet listening); `dlDir` is the folder behind /dl/, or null;
 * `update` a signed update (makeSignedUpdate) to offer, or null.
 */
export function createSiteServer({ dlDir, update = null }) {
  return createServer(async (req, res) => {
    const answer = (status, type, body) => {
      res.writeHead(status, {
        'Content-Type': type,
        'Content-Length': Buffer.byteLength(body),
        'Access-Control-Allow-Origin': '*',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (!hostAllowed(req)) return answer(421, 'text/plain', `${foreignHostMessage(req)}\n`);
    if (req.method !== 'GET' && req.method !== 'HEAD') return answer(405, 'text/plain', 'GET only\n');
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      return answer(400, 'text/plain', 'malformed path\n');
    }
    if (FIXED[path]) return answer(200, ...FIXED[path]);
    if (update && path === '/dl/latest.json') {
      return answer(200, 'application/json', JSON.stringify(feedRecord(update, req.headers.host || '127.0.0.1')));
    }
    if (update && path === `/dl/${update.fileName}`) return answer(200, 'application/octet-stream', update.bytes);
    if (dlDir && path.startsWith('/dl/')) {
      const root = resolve(dlDir);
      const file = resolve(join(root, path.slice(4)));
      if (file.startsWith(root + sep)) {
        try {
          const body = await readFile(file);
          return answer(200, file.endsWith('.json') ? 'application/json' : 'application/octet-stream', body);
        } catch {
          /* not found below */
        }
      }
    }
    if (path === '/dl/latest.json') {
      res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
      return res.end();
    }
    answer(404, 'text/plain', `The site stand-in has no ${path}\n`);
  });
}
