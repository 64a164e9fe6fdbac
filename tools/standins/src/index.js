// Starts the stand-ins in one process: the hosted backend, the relay and the web site, all on
// 127.0.0.1, sharing one database and one token secret.
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { resolveOptions } from './config.js';
import { keptSecret, prepareDatabaseFile, prepareStateDir } from './state.js';
import { openStore } from './store.js';
import { createAuth } from './auth.js';
import { createBackendServer } from './backend.js';
import { createRelayServer } from './relay.js';
import { createSiteServer } from './site.js';
import { makeSignedUpdate } from './update.js';
import { originRule } from './http.js';

const HOST = '127.0.0.1';

/** The token secret: given, else kept in the state folder (made once), else new for this run. */
function tokenSecret(options) {
  if (options.jwtSecret) return options.jwtSecret;
  if (!options.stateDir) return randomBytes(32).toString('hex');
  return keptSecret(join(options.stateDir, 'jwt-secret'), () => randomBytes(32).toString('hex'));
}

const listen = (server, port) =>
  new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => resolvePromise(`http://${HOST}:${server.address().port}`));
  });

const closeServer = (server) =>
  new Promise((resolvePromise) => {
    server.close(() => resolvePromise());
    server.closeAllConnections?.();
  });

/**
 * Starts all three servers. Options (all optional): see resolveOptions in config.js. Answers
 * { backendUrl, relayUrl, siteUrl, store, options, close() }.
 */
export async function startStandins(partial = {}) {
  const options = resolveOptions(partial);
  if (options.stateDir) prepareStateDir(options.stateDir);
  if (!options.reviewPassword) options.reviewPassword = randomBytes(9).toString('base64url');
  if (options.dbFile !== ':memory:') prepareDatabaseFile(options.dbFile);
  const secret = tokenSecret(options);
  const store = openStore(options.dbFile);
  const urls = {};
  const auth = createAuth({ store, secret, options, backendUrl: () => urls.backendUrl });
  const isAllowedOrigin = originRule([options.settings.app_origin, options.settings.site_url, ...options.extraOrigins]);
  const backend = createBackendServer({ store, auth, options, isAllowedOrigin });
  const relay = createRelayServer({ store, auth, options, isAllowedOrigin });
  const site = createSiteServer({
    dlDir: options.dlDir,
    update: options.offerUpdate ? makeSignedUpdate({ version: options.offerUpdate }) : null,
  });
  const servers = [backend, relay, site];
  try {
    urls.backendUrl = await listen(backend, options.backendPort);
    urls.relayUrl = await listen(relay, options.relayPort);
    urls.siteUrl = await listen(site, options.sitePort);
  } catch (error) {
    relay.closeSockets();
    await Promise.all(servers.filter((s) => s.listening).map(closeServer));
    store.close();
    throw error;
  }
  store.userByEmail(options.reviewEmail, true);
  let closed = false;
  return {
    ...urls,
    store,
    options,
    async close() {
      if (closed) return;
      closed = true;
      relay.closeSockets();
      await Promise.all(servers.map(closeServer));
      store.close();
    },
  };
}
