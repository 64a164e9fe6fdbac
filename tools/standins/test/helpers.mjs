// Shared test helpers: stand-ins on free ports, real backend clients, raw requests, live sockets.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { before, after } from 'node:test';
import { startStandins } from '../src/index.js';

/**
 * For the enclosing describe: starts the stand-ins before its tests (127.0.0.1, port 0, in-memory
 * database) and stops them after. Answers the object that holds them once started.
 */
export function useStandins(options = {}) {
  const ref = {};
  before(async () => Object.assign(ref, await start(options)));
  after(() => ref.close?.());
  return ref;
}

/** Starts the stand-ins for tests; the caller stops them with close(). */
export async function start(options = {}) {
  const lines = [];
  const s = await startStandins({
    backendPort: 0,
    relayPort: 0,
    sitePort: 0,
    dbFile: ':memory:',
    otpInterval: 0,
    reviewPassword: 'review-password-for-tests',
    log: (line) => lines.push(line),
    ...options,
  });
  s.logLines = lines;
  s.key = s.options.settings.backend_publishable_key;
  return s;
}

/** A backend client as the page configures it, without storage between tests. */
export function client(s, auth = {}) {
  return createClient(s.backendUrl, s.key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, ...auth },
    realtime: { transport: WebSocket },
  });
}

/** The last one-time code sent to `email`, read from the local test endpoint. */
export async function otpFor(s, email) {
  const res = await fetch(`${s.backendUrl}/__test/otp?email=${encodeURIComponent(email)}`);
  return (await res.json()).code;
}

/** Signs in with a one-time code through the client library; answers { client, session, user }. */
export async function signIn(s, email, auth) {
  const c = client(s, auth);
  const sent = await c.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
  if (sent.error) throw sent.error;
  const { data, error } = await c.auth.verifyOtp({ email, token: await otpFor(s, email), type: 'email' });
  if (error) throw error;
  return { client: c, session: data.session, user: data.session.user };
}

/** A raw request to the backend; answers { status, body, text, headers }. */
export async function request(
  s,
  method,
  path,
  { token, body, headers = {}, apikey = s.key, base = s.backendUrl } = {},
) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      ...(apikey ? { apikey } : {}),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    /* not JSON */
  }
  return { status: res.status, body: parsed, text, headers: res.headers };
}

/**
 * Opens the live socket with the page's subprotocols. The socket gets `next(ms)` (the next text frame,
 * JSON parsed when it is JSON) and `onlyPong()` (sends "ping" and checks that nothing came before "pong").
 */
export function openLive(s, token) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${s.relayUrl.replace(/^http/, 'ws')}/v1/live`, token ? ['quorvex', token] : ['quorvex']);
    const queue = [];
    let waiter = null;
    ws.on('message', (data) => {
      const text = data.toString();
      let value = text;
      try {
        value = JSON.parse(text);
      } catch {
        /* plain text frame */
      }
      if (waiter) waiter(value);
      else queue.push(value);
    });
    ws.next = (ms = 3000) =>
      new Promise((res, rej) => {
        if (queue.length) return res(queue.shift());
        const timer = setTimeout(() => {
          waiter = null;
          rej(new Error('no message arrived'));
        }, ms);
        waiter = (value) => {
          waiter = null;
          clearTimeout(timer);
          res(value);
        };
      });
    ws.onlyPong = async () => {
      ws.send('ping');
      return ws.next();
    };
    ws.closed = new Promise((res) => ws.once('close', (code, reason) => res({ code, reason: reason.toString() })));
    ws.once('open', () => resolve(ws));
    ws.once('unexpected-response', (req, res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () =>
        reject(Object.assign(new Error(`refused with ${res.statusCode}`), { status: res.statusCode, body: text })),
      );
    });
    ws.once('error', (error) => reject(error));
  });
}
