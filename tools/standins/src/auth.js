// The auth endpoints (/auth/v1/...) in the form the backend client library calls them: e-mail
// one-time codes, verify, password sign-in for the review address, refresh, sign-out and the user.
import { randomBytes, randomInt, timingSafeEqual } from 'node:crypto';
import { HttpError, bearer } from './http.js';
import { signJwt, verifyJwt } from './jwt.js';
import { parseTimeUs } from './time.js';
import { newId } from './store.js';

const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const OTP_MAX_ATTEMPTS = 5;
const REFRESH_REUSE_MS = 10_000;

/** An auth error in the service's shape: { code, error_code, msg }. */
const authError = (status, errorCode, msg) => new HttpError(status, { code: status, error_code: errorCode, msg });

const sameText = (a, b) => {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
};

/**
 * The auth part of the backend stand-in. Answers { handle(req, res, path, body), verifyAccess(token),
 * issueSession(user, req), userJson(user) }.
 */
export function createAuth({ store, secret, options, backendUrl }) {
  const { db, clock } = store;
  const log = options.log;

  function userJson(user) {
    return {
      id: user.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: user.email,
      email_confirmed_at: user.created_at,
      phone: '',
      confirmed_at: user.created_at,
      last_sign_in_at: user.last_sign_in_at || user.created_at,
      app_metadata: { provider: 'email', providers: ['email'] },
      user_metadata: {},
      identities: [],
      created_at: user.created_at,
      updated_at: user.last_sign_in_at || user.created_at,
      is_anonymous: false,
    };
  }

  function accessToken(user, sessionId, method) {
    const iat = Math.floor(clock.nowMs() / 1000);
    return signJwt(
      {
        iss: `${backendUrl()}/auth/v1`,
        sub: user.id,
        aud: 'authenticated',
        exp: iat + options.tokenTtl,
        iat,
        email: user.email,
        phone: '',
        app_metadata: { provider: 'email', providers: ['email'] },
        user_metadata: {},
        role: 'authenticated',
        aal: 'aal1',
        amr: [{ method, timestamp: iat }],
        session_id: sessionId,
        is_anonymous: false,
      },
      secret,
    );
  }

  function sessionJson(user, sessionId, refreshToken, method) {
    const token = accessToken(user, sessionId, method);
    return {
      access_token: token,
      token_type: 'bearer',
      expires_in: options.tokenTtl,
      expires_at: Math.floor(clock.nowMs() / 1000) + options.tokenTtl,
      refresh_token: refreshToken,
      user: userJson(user),
    };
  }

  const newRefreshToken = (sessionId) => {
    const token = randomBytes(18).toString('base64url');
    db.prepare('INSERT INTO refresh_tokens (token, session_id, created_at) VALUES (?, ?, ?)').run(
      token,
      sessionId,
      store.now(),
    );
    return token;
  };

  /** Starts a new sign-in (auth session) for the user and answers the session record. */
  function issueSession(user, req, method = 'otp') {
    const id = newId();
    const at = store.now();
    db.prepare(
      'INSERT INTO auth_sessions (id, user_id, created_at, last_active_at, user_agent, ip) VALUES (?, ?, ?, ?, ?, ?)',
    ).run(
      id,
      user.id,
      at,
      at,
      req?.headers['user-agent'] || null,
      req?.socket.remoteAddress?.replace(/^::ffff:/, '') || null,
    );
    db.prepare('UPDATE users SET last_sign_in_at = ? WHERE id = ?').run(at, user.id);
    return sessionJson(store.userById(user.id), id, newRefreshToken(id), method);
  }

  /**
   * Checks an access token. Answers { ok: true, user, session, claims } or { ok: false, status, code,
   * message, hint }. `allowExpired` accepts a correctly signed token past its expiry (for sign-out).
   */
  function verifyAccess(token, { allowExpired = false } = {}) {
    if (!token || token === options.settings.backend_publishable_key) {
      return {
        ok: false,
        status: 401,
        code: 'PGRST302',
        message: 'not_authenticated',
        hint: 'Send the signed-in user\'s access token as "Authorization: Bearer <token>".',
      };
    }
    const checked = verifyJwt(token, secret, clock.nowMs());
    if (!checked.ok && !(allowExpired && checked.reason === 'expired')) {
      if (checked.reason === 'expired')
        return { ok: false, status: 401, code: 'PGRST303', message: 'JWT expired', hint: null };
      return {
        ok: false,
        status: 401,
        code: 'PGRST301',
        hint: null,
        message:
          checked.reason === 'signature' ? 'Invalid JWT: signature does not match' : 'Invalid JWT: malformed token',
      };
    }
    const claims = checked.payload;
    const session = db.prepare('SELECT * FROM auth_sessions WHERE id = ?').get(String(claims.session_id));
    const user = session && store.userById(session.user_id);
    if (!session || session.ended_at || !user || user.id !== claims.sub) {
      return {
        ok: false,
        status: 403,
        code: '42501',
        message: 'session_ended',
        hint: 'This sign-in was ended (signed out here or from another device). Sign in again.',
      };
    }
    if (clock.nowMs() - parseTimeUs(session.last_active_at) / 1000 > 60_000) {
      db.prepare('UPDATE auth_sessions SET last_active_at = ? WHERE id = ?').run(store.now(), session.id);
    }
    return { ok: true, user, session, claims };
  }

  function emailOf(body) {
    const email = typeof body?.email === 'string' ? body.email.trim().toLowerCase() : '';
    if (!EMAIL_RE.test(email))
      throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    return email;
  }

  function sendOtp(req, body) {
    const email = emailOf(body);
    const last = db.prepare('SELECT * FROM otp_codes WHERE email = ?').get(email);
    if (last) {
      const waitS = Math.ceil(options.otpInterval - (clock.nowMs() - parseTimeUs(last.created_at) / 1000) / 1000);
      if (waitS > 0) {
        throw authError(
          429,
          'over_email_send_rate_limit',
          `For security purposes, you can only request this after ${waitS} seconds.`,
        );
      }
    }
    const user = store.userByEmail(email, body.create_user !== false);
    if (!user) throw authError(422, 'otp_disabled', 'Signups not allowed for otp');
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    db.prepare(
      'INSERT OR REPLACE INTO otp_codes (email, code, created_at, expires_at, attempts, used_at) VALUES (?, ?, ?, ?, 0, NULL)',
    ).run(email, code, store.now(), clock.fromNow(options.otpTtl * 1000));
    log(`one-time code for ${email}: ${code} (valid ${options.otpTtl} s)`);
    return {};
  }

  function verifyOtp(req, body) {
    const email = emailOf(body);
    if (!['email', 'magiclink', 'signup'].includes(body.type)) {
      throw authError(400, 'validation_failed', 'Verify requires type "email" for e-mail codes');
    }
    const invalid = () => authError(403, 'otp_expired', 'Token has expired or is invalid');
    const row = db.prepare('SELECT * FROM otp_codes WHERE email = ?').get(email);
    if (!row || row.used_at || row.attempts >= OTP_MAX_ATTEMPTS || row.expires_at <= store.now()) throw invalid();
    if (!sameText(String(body.token ?? ''), row.code)) {
      db.prepare('UPDATE otp_codes SET attempts = attempts + 1 WHERE email = ?').run(email);
      throw invalid();
    }
    db.prepare('UPDATE otp_codes SET used_at = ? WHERE email = ?').run(store.now(), email);
    return issueSession(store.userByEmail(email, true), req, 'otp');
  }

  function passwordSignIn(req, body) {
    const email = emailOf(body);
    const ok =
      options.reviewPassword &&
      email === options.reviewEmail &&
      sameText(String(body.password ?? ''), options.reviewPassword);
    if (!ok) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
    return issueSession(store.userByEmail(email, true), req, 'password');
  }

  function refresh(body) {
    const token = typeof body?.refresh_token === 'string' ? body.refresh_token : '';
    const row = token && db.prepare('SELECT * FROM refresh_tokens WHERE token = ?').get(token);
    const session = row && db.prepare('SELECT * FROM auth_sessions WHERE id = ?').get(row.session_id);
    if (!row || !session || session.ended_at) {
      throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
    }
    const user = store.userById(session.user_id);
    let next;
    if (!row.revoked_at) {
      next = newRefreshToken(session.id);
      db.prepare('UPDATE refresh_tokens SET revoked_at = ?, child = ? WHERE token = ?').run(store.now(), next, token);
    } else {
      // A token used again within a few seconds (two tabs refreshing at once) gets the current pair.
      const child = row.child && db.prepare('SELECT * FROM refresh_tokens WHERE token = ?').get(row.child);
      if (!child || child.revoked_at || clock.nowMs() - parseTimeUs(row.revoked_at) / 1000 > REFRESH_REUSE_MS) {
        throw authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
      }
      next = child.token;
    }
    db.prepare('UPDATE auth_sessions SET last_active_at = ? WHERE id = ?').run(store.now(), session.id);
    return sessionJson(user, session.id, next, 'token_refresh');
  }

  function requireUser(req, opts) {
    const token = bearer(req);
    if (!token || token === options.settings.backend_publishable_key) {
      throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    }
    const checked = verifyAccess(token, opts);
    if (checked.ok) return checked;
    if (checked.message === 'session_ended') {
      throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist (session_ended)');
    }
    throw authError(403, 'bad_jwt', `invalid JWT: ${checked.message}`);
  }

  function logout(req, url) {
    const scope = url.searchParams.get('scope') || 'global';
    if (!['global', 'local', 'others'].includes(scope))
      throw authError(400, 'validation_failed', `Unknown sign-out scope "${scope}"`);
    const { session, user } = requireUser(req, { allowExpired: true });
    const active = db
      .prepare('SELECT id FROM auth_sessions WHERE user_id = ? AND ended_at IS NULL')
      .all(user.id)
      .map((r) => r.id);
    const ids =
      scope === 'local' ? [session.id] : scope === 'others' ? active.filter((id) => id !== session.id) : active;
    store.endSessions(ids);
    return undefined;
  }

  /** Handles one /auth/v1 request; `path` is the part after /auth/v1. Answers [status, body]. */
  function handle(req, url, path, body) {
    const grant = url.searchParams.get('grant_type');
    const route = `${req.method} ${path}`;
    switch (route) {
      case 'POST /otp':
        return [200, sendOtp(req, body)];
      case 'POST /verify':
        return [200, verifyOtp(req, body)];
      case 'POST /token':
        if (grant === 'password') return [200, passwordSignIn(req, body)];
        if (grant === 'refresh_token') return [200, refresh(body)];
        throw authError(400, 'unsupported_grant_type', `The auth stand-in has no grant_type "${grant}"`);
      case 'POST /logout':
        return [204, logout(req, url)];
      case 'GET /user':
        return [200, userJson(requireUser(req).user)];
      default:
        throw authError(404, 'not_found', `The auth stand-in has no ${req.method} /auth/v1${path}`);
    }
  }

  return { handle, verifyAccess, issueSession, userJson };
}
