// Small HTTP helpers shared by the three servers.

/** An answer with a status and a JSON body, thrown by handlers and sent by the server's catch. */
export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body === 'object' && body ? body.message || body.msg || body.error || String(status) : String(body));
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

/** Sends `body` as JSON (undefined: no body). */
export function sendJson(res, status, body, headers = {}) {
  if (res.headersSent) return;
  const text = body === undefined ? '' : JSON.stringify(body);
  res.writeHead(status, {
    ...(text ? { 'Content-Type': 'application/json; charset=utf-8' } : {}),
    'Content-Length': Buffer.byteLength(text),
    ...headers,
  });
  res.end(res.req?.method === 'HEAD' ? undefined : text);
}

/**
 * Reads the request body as text, at most `limit` bytes. A declared or actual larger body is answered
 * 413 (the rest of an undeclared body is drained, not kept). `tooLarge` builds the 413's JSON body.
 */
export function readBody(req, limit, tooLarge) {
  const error = () => new HttpError(413, tooLarge(limit), { Connection: 'close' });
  const declared = Number(req.headers['content-length']);
  if (Number.isFinite(declared) && declared > limit) {
    req.resume();
    return Promise.reject(error());
  }
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let over = false;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) over = true;
      else chunks.push(chunk);
    });
    req.on('end', () => (over ? reject(error()) : resolve(Buffer.concat(chunks).toString('utf8'))));
    req.on('error', reject);
  });
}

/** Parses JSON text; an empty text gives `empty`; bad JSON throws the HttpError that `bad()` builds. */
export function parseJson(text, empty, bad) {
  if (text.trim() === '') return empty;
  try {
    return JSON.parse(text);
  } catch {
    throw bad();
  }
}

/** The request's URL; a target that is no URL path is answered 400. */
export function urlOf(req) {
  try {
    return new URL(req.url, 'http://127.0.0.1');
  } catch {
    throw new HttpError(400, { message: `malformed request target "${req.url}"` });
  }
}

/** Percent-decodes a path part; a malformed escape is answered 400. */
export function decodePart(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    throw new HttpError(400, { message: `malformed percent-encoding in "${text}"` });
  }
}

/** The bearer token of the Authorization header, or null. */
export function bearer(req) {
  const m = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization || '');
  return m ? m[1] : null;
}

/**
 * True when the Host header names this machine's loopback (127.0.0.1, localhost or [::1]) with the port
 * the request came in on. Anything else may be a page of another site that had its name re-pointed at
 * 127.0.0.1, which must not read what the stand-ins answer.
 */
export function hostAllowed(req) {
  const m = /^(?:127\.0\.0\.1|localhost|\[::1\])(?::(\d{1,5}))?$/i.exec(req.headers.host ?? '');
  return m !== null && Number(m[1] ?? 80) === req.socket.localPort;
}

/** The 421 answer's text for a request whose Host is not this machine's loopback. */
export const foreignHostMessage = (req) =>
  `The stand-ins answer only the Host 127.0.0.1, localhost or [::1] with port ${req.socket.localPort}, not "${req.headers.host ?? ''}"`;

/** True when the request declares its body as JSON (`application/json`, parameters allowed). */
export const sendsJson = (req) => /^application\/json\s*(;|$)/i.test(req.headers['content-type'] ?? '');

/** True for a connection from this machine's loopback. */
export function fromLoopback(req) {
  const a = req.socket.remoteAddress || '';
  return a === '127.0.0.1' || a === '::1' || a === '::ffff:127.0.0.1';
}

/**
 * Cross-origin headers: an allowed Origin is echoed; a preflight (OPTIONS) is answered here.
 * Answers true when the request was a preflight and has been answered.
 */
export function handleCors(req, res, isAllowed) {
  const origin = req.headers.origin;
  const allowed = origin && isAllowed(origin);
  if (allowed) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Range, Content-Location, X-Supabase-Api-Version');
  }
  if (req.method !== 'OPTIONS') return false;
  if (origin && !allowed) {
    sendJson(res, 403, { message: `origin not allowed by the stand-in: ${origin}` });
    return true;
  }
  res.writeHead(204, {
    'Access-Control-Allow-Methods': 'GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS',
    'Access-Control-Allow-Headers':
      req.headers['access-control-request-headers'] ||
      'authorization, apikey, content-type, prefer, accept, accept-profile, content-profile, x-client-info, x-supabase-api-version',
    'Access-Control-Max-Age': '600',
  });
  res.end();
  return true;
}

/** The origin rule: the app's origin, extra listed origins, and any port of 127.0.0.1 or localhost. */
export function originRule(listed) {
  const exact = new Set(listed.filter(Boolean).map((o) => o.replace(/\/+$/, '')));
  return (origin) => exact.has(origin) || /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$/.test(origin);
}
