#!/usr/bin/env node
// Starts the hosted backend, relay and web site stand-ins on 127.0.0.1 (ports from config/settings.json).
// `--demo` fills a demo account with computers, alerts and a checklist. Ctrl+C stops them.
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { startStandins } from '../src/index.js';
import { defaultStateDir } from '../src/config.js';
import { DEMO_EMAIL, fillDemo, waitingComputer } from '../src/demo.js';

const USAGE = `usage: node tools/standins/bin/start.mjs [options]
  --demo                 fill the demo account (once per database) and say how to sign in to it
  --demo-email ADDRESS   the demo account's address (default ${DEMO_EMAIL})
  --state DIR            folder of the database and token secret (default $QUORVEX_STANDINS_STATE or
                         $XDG_STATE_HOME/quorvex-standins, ~/.local/state/quorvex-standins without it)
  --memory               keep the database in memory only
  --backend-port N, --relay-port N, --site-port N   other ports than the settings' (0: any free port)
  --token-ttl SECONDS    access token lifetime (default 3600)
  --otp-interval SECONDS least time between two codes to one address (default 60)
  --dl-dir DIR           folder served under the site's /dl/ (the update feed)
  --offer-update         the update feed offers a signed version 0.2.40 (default: no update, 204)
  --settings FILE        another settings file than config/settings.json`;

let args;
try {
  args = parseArgs({
    options: {
      demo: { type: 'boolean' },
      'demo-email': { type: 'string' },
      state: { type: 'string' },
      memory: { type: 'boolean' },
      'backend-port': { type: 'string' },
      'relay-port': { type: 'string' },
      'site-port': { type: 'string' },
      'token-ttl': { type: 'string' },
      'otp-interval': { type: 'string' },
      'dl-dir': { type: 'string' },
      'offer-update': { type: 'boolean' },
      settings: { type: 'string' },
      help: { type: 'boolean', short: 'h' },
    },
  }).values;
} catch (error) {
  console.error(`${error.message}\n${USAGE}`);
  process.exit(2);
}
if (args.help) {
  console.log(USAGE);
  process.exit(0);
}
const num = (v) => (v === undefined ? undefined : Number(v));
const stateDir = args.state || defaultStateDir();
const dbFile = args.memory ? ':memory:' : join(stateDir, 'standins.sqlite');

let standins;
try {
  standins = await startStandins({
    settingsFile: args.settings,
    stateDir,
    dbFile,
    backendPort: num(args['backend-port']),
    relayPort: num(args['relay-port']),
    sitePort: num(args['site-port']),
    tokenTtl: num(args['token-ttl']),
    otpInterval: num(args['otp-interval']),
    dlDir: args['dl-dir'],
    offerUpdate: args['offer-update'] ? '0.2.40' : null,
  });
} catch (error) {
  const busy = error.code === 'EADDRINUSE' ? ' (are the stand-ins already running? --*-port picks other ports)' : '';
  console.error(`start.mjs: ${error.message}${busy}`);
  process.exit(1);
}
const { backendUrl, relayUrl, siteUrl, options, store } = standins;

const lines = [
  'Quorvex stand-ins are running on 127.0.0.1 (Ctrl+C stops them):',
  `  hosted backend  ${backendUrl}   publishable key ${options.settings.backend_publishable_key}`,
  `  relay           ${relayUrl}   live socket ${relayUrl.replace(/^http/, 'ws')}/v1/live`,
  `  web site        ${siteUrl}   update feed ${siteUrl}/dl/latest.json (${options.offerUpdate ? `offers ${options.offerUpdate}, signed` : 'no update'})`,
  `  database        ${dbFile === ':memory:' ? 'in memory' : dbFile}`,
  `  review account  ${options.reviewEmail}  password ${options.reviewPassword}`,
];
if (args.demo) {
  const email = (args['demo-email'] || DEMO_EMAIL).toLowerCase();
  const user = store.userByEmail(email, false);
  const filled = user && store.db.prepare('SELECT COUNT(*) AS n FROM machines WHERE user_id = ?').get(user.id).n > 0;
  if (!filled) await fillDemo(backendUrl, email);
  const code = await waitingComputer(backendUrl);
  lines.push(
    `  demo account    ${email}${filled ? ' (already filled)' : ' (filled: 2 computers, 2 phones, sign-ins, alerts, checklist)'}`,
    `  waiting computer "kitchen-mac" asks to join with the code ${code} (approve it within 10 minutes)`,
    `To sign in to it: enter ${email}, press "Email me a code", then enter the 6-digit code that`,
    `appears in this log (or: curl '${backendUrl}/__test/otp?email=${email}').`,
  );
}
console.log(lines.join('\n'));
console.log(`ready backend=${backendUrl} relay=${relayUrl} site=${siteUrl}`);

const stop = async () => {
  await standins.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
