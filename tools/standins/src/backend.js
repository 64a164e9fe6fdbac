// The hosted backend stand-in's HTTP server: /auth/v1, /rest/v1 (tables and rpc), the computers'
// /companion/v1, and the local-only /__test endpoints.
import { createServer } from 'node:http';
import {
  HttpError,
  bearer,
  decodePart,
  fromLoopback,
  urlOf,
  handleCors,
  parseJson,
  readBody,
  sendJson,
} from './http.js';
import { handleTable } from './rest.js';
import { callProcedure } from './rpc.js';
import { handleComputer } from './computers.js';
import { newPairingCode } from './procedures.js';
import { arrangeChecklist } from './checklist.js';
import { pgError } from './query.js';
import { addSignIn } from './demo-sign-ins.js';

export const BODY_LIMIT = 1024 * 1024;

/** Creates the backend's HTTP server (not yet listening). */
export function createBackendServer({ store, auth, options, isAllowedOrigin }) {
  const key = options.settings.backend_publishable_key;
  const log = options.log;

  async function route(req, res) {
    const url = urlOf(req);
    const path = url.pathname;
    const area = path.startsWith('/auth/v1/') ? 'auth' : path.startsWith('/rest/v1/') ? 'rest' : null;
    const tooLarge = (limit) =>
      area === 'auth'
        ? { code: 413, error_code: 'request_too_large', msg: `Request body too large (limit ${limit} bytes)` }
        : { code: 'PGRST413', details: null, hint: null, message: `Request body too large (limit ${limit} bytes)` };
    const raw = req.method === 'GET' || req.method === 'HEAD' ? '' : await readBody(req, BODY_LIMIT, tooLarge);
    const badJson = () =>
      area === 'auth'
        ? new HttpError(400, { code: 400, error_code: 'bad_json', msg: 'Could not read the JSON body' })
        : pgError(400, 'PGRST102', 'Empty or invalid json');

    if (area) {
      if (req.headers.apikey !== key) {
        throw new HttpError(401, {
          message: req.headers.apikey ? 'Invalid API key' : 'No API key found in request',
          hint: 'Send the publishable key of config/settings.json in the "apikey" header.',
        });
      }
      const body = parseJson(raw, undefined, badJson);
      if (area === 'auth') {
        const [status, answer] = auth.handle(req, url, path.slice('/auth/v1'.length), body);
        return sendJson(res, status, answer);
      }
      const checked = auth.verifyAccess(bearer(req));
      if (!checked.ok) throw pgError(checked.status, checked.code, checked.message, null, checked.hint);
      store.purge();
      const ctx = { store, user: checked.user, session: checked.session, req };
      const rest = path.slice('/rest/v1/'.length);
      if (rest.startsWith('rpc/')) {
        if (req.method !== 'POST')
          throw pgError(405, 'PGRST101', 'Only POST is supported for procedure calls by the stand-in');
        const result = callProcedure(ctx, decodePart(rest.slice(4)), body);
        return result === undefined ? sendJson(res, 204, undefined) : sendJson(res, 200, result);
      }
      const answer = handleTable(store, checked.user, req, url, decodePart(rest), body);
      return sendJson(res, answer.status, answer.body, answer.headers);
    }

    if (path.startsWith('/companion/v1/')) {
      const body = parseJson(
        raw,
        undefined,
        () => new HttpError(400, { error: 'bad_json', message: 'Could not read the JSON body' }),
      );
      const [status, answer] = handleComputer(store, req, path.slice('/companion/v1'.length), body);
      return sendJson(res, status, answer);
    }

    if (path.startsWith('/__test/')) {
      if (!fromLoopback(req)) throw new HttpError(403, { error: 'local_only' });
      if (req.method === 'POST' && path === '/__test/checklist') {
        const body = parseJson(raw, {}, () => new HttpError(400, { error: 'bad_json' }));
        const user = store.userByEmail(
          String(body?.email || '')
            .trim()
            .toLowerCase(),
          false,
        );
        if (!user) throw new HttpError(400, { error: 'invalid_request', message: 'Give "email" of a user' });
        arrangeChecklist(store, user.id, body);
        return sendJson(res, 200, {});
      }
      const email = String(url.searchParams.get('email') || '')
        .trim()
        .toLowerCase();
      if (req.method === 'GET' && path === '/__test/otp') {
        const row = store.db.prepare('SELECT code, expires_at, used_at FROM otp_codes WHERE email = ?').get(email);
        if (!row)
          throw new HttpError(404, {
            error: 'no_code',
            message: `No one-time code was sent to ${email || '(no email given)'}`,
          });
        return sendJson(res, 200, { email, code: row.code, expires_at: row.expires_at, used: Boolean(row.used_at) });
      }
      if (req.method === 'POST' && path === '/__test/pairing-code') {
        const body = parseJson(raw, {}, () => new HttpError(400, { error: 'bad_json' }));
        const address = String(body?.email || '')
          .trim()
          .toLowerCase();
        if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(address))
          throw new HttpError(400, { error: 'invalid_request', message: '"email" is required' });
        return sendJson(res, 200, newPairingCode(store, store.userByEmail(address, true).id));
      }
      if (req.method === 'POST' && path === '/__test/sign-in') {
        const body = parseJson(raw, {}, () => new HttpError(400, { error: 'bad_json' }));
        return sendJson(res, 200, addSignIn(store, body));
      }
      if (req.method === 'POST' && path === '/__test/archive') {
        // Archives alerts of a user as the page would, for demo data.
        const body = parseJson(raw, {}, () => new HttpError(400, { error: 'bad_json' }));
        const user = store.userByEmail(
          String(body?.email || '')
            .trim()
            .toLowerCase(),
          false,
        );
        const ids = body?.event_ids;
        if (!user || !Array.isArray(ids))
          throw new HttpError(400, { error: 'invalid_request', message: 'Give "email" of a user and "event_ids"' });
        const at = store.now();
        const run = store.db.prepare(
          'UPDATE events SET archived_at = ? WHERE user_id = ? AND id = ? AND archived_at IS NULL',
        );
        const archived = ids.reduce((n, id) => n + run.run(at, user.id, String(id)).changes, 0);
        if (archived) store.changed(user.id, ['alerts']);
        return sendJson(res, 200, { archived });
      }
    }
    throw new HttpError(404, { message: `The backend stand-in has no ${req.method} ${path}` });
  }

  return createServer(async (req, res) => {
    try {
      if (handleCors(req, res, isAllowedOrigin)) return;
      await route(req, res);
    } catch (error) {
      if (error instanceof HttpError) return sendJson(res, error.status, error.body, error.headers);
      log(`internal error on ${req.method} ${req.url}: ${error.stack || error}`);
      sendJson(res, 500, { code: 'XX000', message: `stand-in internal error: ${error.message}` });
    }
  });
}
