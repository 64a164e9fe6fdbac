// A feed server for the HTTP client's tests, on 127.0.0.1 in plain HTTP and in HTTPS with the
// certificate and key given as arguments. Prints "ports <http> <https>" once both listen.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const [certFile, keyFile] = process.argv.slice(2);

// 256 KiB with every byte value, so a body cut at a NUL or mangled as text shows.
const bytes = Buffer.alloc(256 * 1024);
for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) % 251;

function answer(request, response) {
  const send = (status, type, body) => {
    response.writeHead(status, type ? { 'content-type': type } : {});
    response.end(body);
  };
  const url = new URL(request.url, 'http://server');
  switch (url.pathname) {
    case '/latest.json':
      return send(200, 'application/json', JSON.stringify({
        version: '0.2.40',
        notes: 'over the loopback',
        platforms: { 'windows-x86_64': { url: 'https://example.invalid/q.exe', signature: 'c2ln' } },
      }));
    case '/none.json':
      return send(204);
    case '/echo':
      return send(200, 'application/json', JSON.stringify({
        method: request.method,
        accept: request.headers.accept ?? null,
        userAgent: request.headers['user-agent'] ?? null,
      }));
    case '/bytes':
      return send(200, 'application/octet-stream', bytes);
    case '/moved.json':
      response.writeHead(302, { location: '/latest.json' });
      return response.end();
    case '/redirect':
      // To any address, absolute or relative: /redirect?to=<address>
      response.writeHead(302, { location: url.searchParams.get('to') });
      return response.end();
    case '/loop':
      response.writeHead(307, { location: '/loop' });
      return response.end();
    case '/endless': {
      // The same bytes over and over, as fast as the client takes them, until it goes.
      response.writeHead(200, { 'content-type': url.searchParams.get('type') ?? 'application/octet-stream' });
      const more = () => {
        while (!response.destroyed && response.write(bytes));
      };
      response.on('drain', more);
      return more();
    }
    case '/drip': {
      // 15,000 bytes at 2,000 a second, a slow line yet twice the client's low-speed limit: 7.5 s
      // unless the client gives up first.
      response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': '15000' });
      // What is due goes by the clock, not by the ticks: a tick late on a busy machine is made up.
      const start = Date.now();
      let sent = 0;
      const drip = setInterval(() => {
        const due = Math.min(15000, 200 * (1 + Math.floor((Date.now() - start) / 100)));
        if (due > sent) response.write(Buffer.alloc(due - sent, 32));
        sent = due;
        if (sent === 15000) {
          clearInterval(drip);
          response.end();
        }
      }, 100);
      response.on('close', () => clearInterval(drip));
      return;
    }
    case '/stall':
      // The headers, then silence until the client goes.
      response.writeHead(200, { 'content-type': 'application/json', 'content-length': '1000' });
      return response.flushHeaders();
    default:
      return send(404, 'text/plain', 'no such file\n');
  }
}

const plain = http.createServer(answer);
const secure = https.createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, answer);
const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
const ports = await Promise.all([listen(plain), listen(secure)]);
process.stdout.write(`ports ${ports[0]} ${ports[1]}\n`);
// A test killed on its timeout cannot stop the server: it ends itself after ten minutes.
setTimeout(() => process.exit(0), 10 * 60 * 1000).unref();
