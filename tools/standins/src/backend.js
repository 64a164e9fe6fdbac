// The hosted backend stand-in's HTTP server: /auth/v1, /rest/v1 (tables and rpc), the computers'
// /companion/v1, and the local-only /__test endpoints (test-endpoints.js).
import { createServer } from 'node:http';
import {
  HttpError,
  bearer,
  decodePart,
  foreignHostMessage,
  hostAllowed,
  urlOf,
  handleCors,
  parseJson,
  readBody,
  sendJson,
} from './http.js';
import { handleTable } from './rest.js';
import { callProcedure } from './rpc.js';
import { handleComputer } from './computers.js';
import { pgError } from './query.js';
import { handleTestEndpoint } from './test-endpoints.js';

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
      const [status, answer] = handleTestEndpoint({ store, req, url, path, raw, isAllowedOrigin });
      return sendJson(res, status, answer);
    }
    throw new HttpError(404, { message: `The backend stand-in has no ${req.method} ${path}` });
  }

  return createServer(async (req, res) => {
    try {
      if (!hostAllowed(req)) throw new HttpError(421, { message: foreignHostMessage(req) });
      if (handleCors(req, res, isAllowedOrigin)) return;
      await route(req, res);
    } catch (error) {
      if (error instanceof HttpError) return sendJson(res, error.status, error.body, error.headers);
      log(`internal error on ${req.method} ${req.url}: ${error.stack || error}`);
      sendJson(res, 500, { code: 'XX000', message: `stand-in internal error: ${error.message}` });
    }
  });
}
