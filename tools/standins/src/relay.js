// The relay service stand-in: the live WebSocket /v1/live and POST /v1/alerts/cleared.
import { STATUS_CODES, createServer } from 'node:http';
import { randomUUID } from 'node:crypto';
import { WebSocketServer } from 'ws';
import {
  HttpError,
  bearer,
  foreignHostMessage,
  handleCors,
  hostAllowed,
  parseJson,
  readBody,
  sendJson,
  urlOf,
} from './http.js';

export const CHANGE_KINDS = ['alerts', 'checklist', 'jobs', 'prompts'];
const CLEARED_LIMIT = 64 * 1024;
const CLEARED_IDS_MAX = 200;

/**
 * Creates the relay's HTTP server with its WebSocket endpoint (not yet listening). Sockets of a user
 * get the changes the store announces and the `changed` messages of the user's other sockets.
 */
export function createRelayServer({ store, auth, options, isAllowedOrigin }) {
  const log = options.log;
  const sockets = new Set(); // { ws, id, userId, sessionId }
  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024, handleProtocols: () => 'quorvex' });

  const send = (client, message) => {
    if (client.ws.readyState === client.ws.OPEN) client.ws.send(JSON.stringify(message));
  };
  /** Sends `changed` with `what` to the user's sockets but the one with id `exceptId`; answers how many. */
  function fanOut(userId, what, exceptId) {
    let n = 0;
    for (const c of sockets) {
      if (c.userId === userId && c.id !== exceptId) {
        send(c, { type: 'changed', what });
        n++;
      }
    }
    return n;
  }
  const closeWhere = (test, reason) => {
    for (const c of sockets) if (test(c)) c.ws.close(4001, reason);
  };

  const onChanged = ({ userId, what, exceptLiveId }) => fanOut(userId, what, exceptLiveId);
  const onSessionEnded = (sessionId) => closeWhere((c) => c.sessionId === sessionId, 'session_ended');
  const onUserDeleted = (userId) => closeWhere((c) => c.userId === userId, 'account_deleted');
  store.bus.on('changed', onChanged);
  store.bus.on('session-ended', onSessionEnded);
  store.bus.on('user-deleted', onUserDeleted);

  function accept(ws, checked) {
    const client = { ws, id: randomUUID(), userId: checked.user.id, sessionId: checked.session.id };
    sockets.add(client);
    send(client, { type: 'hello', id: client.id });
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString('utf8');
      if (text === 'ping') return ws.send('pong');
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        return;
      }
      if (message?.type !== 'changed' || !Array.isArray(message.what)) return;
      const what = [...new Set(message.what.filter((k) => CHANGE_KINDS.includes(k)))];
      if (what.length) fanOut(client.userId, what, client.id);
    });
    ws.on('close', () => sockets.delete(client));
    ws.on('error', () => {});
  }

  function refuse(socket, status, body) {
    const text = JSON.stringify(body);
    socket.end(
      `HTTP/1.1 ${status} ${STATUS_CODES[status]}\r\n` +
        `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`,
    );
  }

  async function cleared(req, res) {
    const checked = auth.verifyAccess(bearer(req));
    if (!checked.ok)
      throw new HttpError(checked.status, { error: checked.message, message: checked.hint || checked.message });
    const raw = await readBody(req, CLEARED_LIMIT, (limit) => ({
      error: 'too_large',
      message: `Body over ${limit} bytes`,
    }));
    const body = parseJson(
      raw,
      null,
      () => new HttpError(400, { error: 'bad_json', message: 'Could not read the JSON body' }),
    );
    const ids = body?.event_ids;
    if (
      !body ||
      typeof body !== 'object' ||
      !Array.isArray(ids) ||
      ids.length > CLEARED_IDS_MAX ||
      ids.some((i) => typeof i !== 'string')
    ) {
      throw new HttpError(400, {
        error: 'invalid_request',
        message: `"event_ids" is a list of at most ${CLEARED_IDS_MAX} alert ids`,
      });
    }
    for (const key of ['except_channel', 'live_id']) {
      if (body[key] !== undefined && body[key] !== null && typeof body[key] !== 'string') {
        throw new HttpError(400, { error: 'invalid_request', message: `"${key}" is a text or null` });
      }
    }
    const notified = fanOut(checked.user.id, ['alerts'], body.live_id ?? null);
    sendJson(res, 200, { ok: true, notified });
  }

  const server = createServer(async (req, res) => {
    try {
      if (!hostAllowed(req)) throw new HttpError(421, { error: 'misdirected', message: foreignHostMessage(req) });
      if (handleCors(req, res, isAllowedOrigin)) return;
      const path = urlOf(req).pathname;
      if (path === '/v1/alerts/cleared') {
        if (req.method !== 'POST') throw new HttpError(405, { error: 'method_not_allowed', message: 'POST only' });
        return await cleared(req, res);
      }
      throw new HttpError(404, { error: 'not_found', message: `The relay stand-in has no ${req.method} ${path}` });
    } catch (error) {
      if (error instanceof HttpError) return sendJson(res, error.status, error.body, error.headers);
      log(`relay internal error on ${req.method} ${req.url}: ${error.stack || error}`);
      sendJson(res, 500, { error: 'internal', message: error.message });
    }
  });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    if (!hostAllowed(req)) return refuse(socket, 421, { error: 'misdirected', message: foreignHostMessage(req) });
    let path;
    try {
      path = urlOf(req).pathname;
    } catch {
      path = null;
    }
    if (path !== '/v1/live') return refuse(socket, 404, { error: 'not_found' });
    if (req.headers.origin && !isAllowedOrigin(req.headers.origin))
      return refuse(socket, 403, { error: 'origin_not_allowed' });
    const protocols = String(req.headers['sec-websocket-protocol'] || '')
      .split(',')
      .map((p) => p.trim())
      .filter(Boolean);
    if (!protocols.includes('quorvex')) return refuse(socket, 401, { error: 'subprotocol "quorvex" missing' });
    const checked = auth.verifyAccess(protocols.find((p) => p !== 'quorvex'));
    if (!checked.ok) return refuse(socket, checked.status, { error: checked.message });
    wss.handleUpgrade(req, socket, head, (ws) => accept(ws, checked));
  });

  server.closeSockets = () => {
    store.bus.off('changed', onChanged);
    store.bus.off('session-ended', onSessionEnded);
    store.bus.off('user-deleted', onUserDeleted);
    for (const c of sockets) c.ws.terminate();
    sockets.clear();
    wss.close();
  };
  return server;
}
