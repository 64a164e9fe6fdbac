// The local-only test endpoints (/__test/...), for tests and the demo filler: read a one-time code, make a
// pairing code, add another device's sign-in, arrange a checklist, archive alerts. Only tests and tools
// call them, never a page: a page of another site could send a simple request (no preflight) that
// changes an account, so a page's foreign origin and any body that is not JSON are refused.
import { HttpError, fromLoopback, parseJson, sendsJson } from './http.js';
import { newPairingCode } from './procedures.js';
import { arrangeChecklist } from './checklist.js';
import { addSignIn, EMAIL_RE, invalid } from './demo-sign-ins.js';

/** The body: one JSON object (none counts as an empty one). */
function objectBody(raw) {
  const body = parseJson(
    raw,
    {},
    () => new HttpError(400, { error: 'bad_json', message: 'Could not read the JSON body' }),
  );
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw invalid('The body is one JSON object');
  return body;
}

/** The list of texts under `key`, or undefined when the body has none. */
function texts(body, key) {
  const list = body[key];
  if (list === undefined) return undefined;
  if (!Array.isArray(list) || list.some((x) => typeof x !== 'string')) throw invalid(`"${key}" is a list of texts`);
  return list;
}

const emailOf = (body) => (typeof body.email === 'string' ? body.email.trim().toLowerCase() : '');

function userOf(store, body) {
  const user = store.userByEmail(emailOf(body), false);
  if (!user) throw invalid('Give "email" of a user');
  return user;
}

/** Handles one /__test request; `isAllowedOrigin` is the stand-ins' origin rule. Answers [status, body]. */
export function handleTestEndpoint({ store, req, url, path, raw, isAllowedOrigin }) {
  if (!fromLoopback(req)) throw new HttpError(403, { error: 'local_only' });
  const origin = req.headers.origin;
  if (origin !== undefined && !isAllowedOrigin(origin))
    throw new HttpError(403, { error: 'origin_not_allowed', message: `The test endpoints refuse pages of ${origin}` });
  if (req.method !== 'GET' && req.method !== 'HEAD' && !sendsJson(req))
    throw new HttpError(415, { error: 'unsupported_media_type', message: 'Send the body as application/json' });

  switch (`${req.method} ${path}`) {
    case 'GET /__test/otp': {
      const email = (url.searchParams.get('email') || '').trim().toLowerCase();
      const row = store.db.prepare('SELECT code, expires_at, used_at FROM otp_codes WHERE email = ?').get(email);
      if (!row)
        throw new HttpError(404, {
          error: 'no_code',
          message: `No one-time code was sent to ${email || '(no email given)'}`,
        });
      return [200, { email, code: row.code, expires_at: row.expires_at, used: Boolean(row.used_at) }];
    }
    case 'POST /__test/pairing-code': {
      const email = emailOf(objectBody(raw));
      if (!EMAIL_RE.test(email)) throw invalid('"email" is required');
      return [200, newPairingCode(store, store.userByEmail(email, true).id)];
    }
    case 'POST /__test/sign-in':
      return [200, addSignIn(store, objectBody(raw))];
    case 'POST /__test/checklist': {
      const body = objectBody(raw);
      const done = texts(body, 'done');
      const itemOrder = texts(body, 'item_order');
      const projectOrder = texts(body, 'project_order');
      arrangeChecklist(store, userOf(store, body).id, { done, item_order: itemOrder, project_order: projectOrder });
      return [200, {}];
    }
    case 'POST /__test/archive': {
      // Archives alerts of a user as the page would, for demo data.
      const body = objectBody(raw);
      const ids = texts(body, 'event_ids');
      if (!ids) throw invalid('Give "email" of a user and "event_ids"');
      const user = userOf(store, body);
      const at = store.now();
      const run = store.db.prepare(
        'UPDATE events SET archived_at = ? WHERE user_id = ? AND id = ? AND archived_at IS NULL',
      );
      const archived = ids.reduce((n, id) => n + run.run(at, user.id, id).changes, 0);
      if (archived) store.changed(user.id, ['alerts']);
      return [200, { archived }];
    }
    default:
      throw new HttpError(404, { message: `The backend stand-in has no ${req.method} ${path}` });
  }
}
