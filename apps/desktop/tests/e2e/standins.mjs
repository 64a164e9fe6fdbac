// The hosted backend, relay and web site stand-ins for the whole-program tests: on the fixed ports
// the page was built with, with an in-memory database (or the file QUORVEX_E2E_STANDINS_DB names, for
// a case that reads what was stored), codes sent without delay; with --offer-update the site's feed
// offers a signed version 0.2.40. Prints "ready"
// once listening, then one line for every answered register_sign_in call:
//   register_sign_in status=<http status> session=<sign-in id> kind=<kind> name=<name> active=<the user's active sign-ins>
// SIGTERM stops it.
import diagnostics from 'node:diagnostics_channel';

let startStandins;
try {
  ({ startStandins } = await import('../../../../tools/standins/src/index.js'));
} catch (error) {
  console.error(`cannot load the stand-ins (run: npm ci --prefix tools/standins): ${error.message}`);
  process.exit(2);
}

let standins;
try {
  standins = await startStandins({
    dbFile: process.env.QUORVEX_E2E_STANDINS_DB || ':memory:',
    otpInterval: 0,
    offerUpdate: process.argv.includes('--offer-update') ? '0.2.40' : null,
    log: (line) => console.error(line),
  });
} catch (error) {
  const busy = error.code === 'EADDRINUSE' ? ' (another program holds a stand-in port; stop it first)' : '';
  console.error(`cannot start the stand-ins: ${error.message}${busy}`);
  process.exit(3);
}
const { db } = standins.store;
const backendPort = Number(new URL(standins.backendUrl).port);

/** The sign-in id an access token speaks for. */
function sessionOf(request) {
  const token = String(request.headers.authorization || '').replace(/^Bearer /, '');
  try {
    return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString()).session_id;
  } catch {
    return null;
  }
}

diagnostics.subscribe('http.server.response.finish', ({ request, response, server }) => {
  if (server.address()?.port !== backendPort || request.method !== 'POST') return;
  if (new URL(request.url, 'http://x').pathname !== '/rest/v1/rpc/register_sign_in') return;
  const id = sessionOf(request);
  const row = id ? db.prepare('SELECT user_id, kind, name FROM auth_sessions WHERE id = ?').get(id) : undefined;
  const active = row
    ? db.prepare('SELECT COUNT(*) AS n FROM auth_sessions WHERE user_id = ? AND ended_at IS NULL').get(row.user_id).n
    : 0;
  console.log(`register_sign_in status=${response.statusCode} session=${id} kind=${row?.kind} name=${row?.name} active=${active}`);
});

const stop = async () => {
  await standins.close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
console.log('ready');
