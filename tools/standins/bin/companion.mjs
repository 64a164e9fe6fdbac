#!/usr/bin/env node
// Acts as a computer running the companion program, against the backend stand-in.
// Computers it connects are remembered (with their machine tokens) in a small state file.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';
import { randomBytes } from 'node:crypto';
import { hostname } from 'node:os';
import { Companion } from '../src/companion-client.js';
import { defaultStateDir, readSettings } from '../src/config.js';
import { prepareStateDir } from '../src/state.js';
import { DEMO_EMAIL, fillDemo } from '../src/demo.js';

const USAGE = `usage: node tools/standins/bin/companion.mjs COMMAND [options]
commands:
  connect  --email ADDRESS | --code PAIRING_CODE  [--name NAME] [--platform darwin|windows|linux] [--key MACHINE_KEY]
  login    [--name NAME] [--platform P]     ask to join; prints the code to approve on the approve screen, waits
  machines                                  list the computers connected from here
  alert    [--tool claude|codex|gemini|opencode|cursor|cmd] [--type finished|needs_input|failed] [--project P]
           [--session ID] [--label L] [--summary S] [--duration SECONDS] [--link URL] [--app A] [--tab T]
  resolve  --event ID [--event ID ...] | --session ID
  item     --title T [--project P] [--description D] [--summary S] [--session ID --tool T --label L] [--running]
           [--suggest-done REASON] [--tag verify|release|waiting ...]      (creates an item)
  item     --id ITEM [same options]                                      (changes it / sorts a session onto it)
  folders  --folder PATH [--folder PATH ...] | --off      which folders prompts may start in
  prompts                                   take the prompts waiting for this computer
  answer   --prompt ID (--link URL | --error TEXT)
  seen                                      report that the computer is alive
  demo     [--email ADDRESS]                fill an account as start.mjs --demo does
common: --backend URL (default: backend_url of config/settings.json), --machine ID_OR_NAME (default: the last
        connected), --state-file FILE (default: $QUORVEX_STANDINS_STATE/companion.json)`;

const OPTIONS = {
  backend: { type: 'string' },
  'state-file': { type: 'string' },
  machine: { type: 'string' },
  email: { type: 'string' },
  code: { type: 'string' },
  name: { type: 'string' },
  platform: { type: 'string' },
  key: { type: 'string' },
  tool: { type: 'string' },
  type: { type: 'string' },
  project: { type: 'string' },
  session: { type: 'string' },
  label: { type: 'string' },
  summary: { type: 'string' },
  duration: { type: 'string' },
  link: { type: 'string' },
  app: { type: 'string' },
  tab: { type: 'string' },
  event: { type: 'string', multiple: true },
  title: { type: 'string' },
  description: { type: 'string' },
  id: { type: 'string' },
  running: { type: 'boolean' },
  'suggest-done': { type: 'string' },
  tag: { type: 'string', multiple: true },
  folder: { type: 'string', multiple: true },
  off: { type: 'boolean' },
  prompt: { type: 'string' },
  error: { type: 'string' },
  help: { type: 'boolean', short: 'h' },
};

function fail(message) {
  console.error(`companion: ${message}`);
  process.exit(1);
}

let parsed;
try {
  parsed = parseArgs({ options: OPTIONS, allowPositionals: true });
} catch (error) {
  console.error(`${error.message}\n${USAGE}`);
  process.exit(2);
}
const o = parsed.values;
const [command] = parsed.positionals;
if (o.help || !command) {
  console.log(USAGE);
  process.exit(command || o.help ? 0 : 2);
}

const backend = (o.backend || readSettings().backend_url).replace(/\/+$/, '');
const stateFile = o['state-file'] || join(defaultStateDir(), 'companion.json');
const loadState = () =>
  existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, 'utf8')) : { machines: {}, last: null };
function remember(companion) {
  const state = loadState();
  state.machines[companion.machine.id] = { name: companion.machine.name, token: companion.token, backend };
  state.last = companion.machine.id;
  if (o['state-file']) mkdirSync(dirname(stateFile), { recursive: true });
  else prepareStateDir(dirname(stateFile));
  writeFileSync(stateFile, JSON.stringify(state, null, 2), { mode: 0o600 });
}
function current() {
  const state = loadState();
  const wanted = o.machine || state.last;
  const entry = Object.entries(state.machines).find(([id, m]) => id === wanted || m.name === wanted);
  if (!entry)
    fail(
      wanted
        ? `no remembered computer "${wanted}" in ${stateFile}`
        : 'connect a computer first (companion.mjs connect)',
    );
  return new Companion(entry[1].backend || backend, entry[1].token, { id: entry[0], name: entry[1].name });
}
const print = (value) => console.log(JSON.stringify(value, null, 2));
const info = () => ({
  name: o.name || hostname(),
  platform: o.platform || 'linux',
  machineKey: o.key || randomBytes(32).toString('hex'),
});

async function run() {
  switch (command) {
    case 'connect': {
      if (!o.email === !o.code) fail('connect needs exactly one of --email and --code');
      const c = o.code
        ? await Companion.pair(backend, o.code, info())
        : await Companion.connectTo(backend, o.email, info());
      remember(c);
      return print(c.machine);
    }
    case 'login': {
      const started = await Companion.startLogin(backend, info());
      console.log(`Enter this code on the approve screen: ${started.user_code} (valid until ${started.expires_at})`);
      for (;;) {
        await new Promise((r) => setTimeout(r, 2000));
        const c = await Companion.pollLogin(backend, started.device_code);
        if (c) {
          remember(c);
          return print(c.machine);
        }
      }
    }
    case 'machines':
      return print(loadState());
    case 'alert':
      return print(
        await current().alert({
          tool: o.tool || 'claude',
          type: o.type || 'finished',
          project: o.project,
          session_id: o.session,
          session_label: o.label,
          summary: o.summary,
          duration_s: o.duration === undefined ? undefined : Number(o.duration),
          link: o.link,
          app: o.app,
          tab: o.tab,
        }),
      );
    case 'resolve':
      if (!o.event && !o.session) fail('resolve needs --event or --session');
      return print(await current().resolve(o.event ? { event_ids: o.event } : { session_id: o.session }));
    case 'item': {
      const c = current();
      const session = o.session
        ? {
            tool: o.tool || 'claude',
            session_id: o.session,
            label: o.label,
            running_since: o.running ? new Date().toISOString() : null,
          }
        : undefined;
      const fields = {
        project: o.project,
        title: o.title,
        description: o.description,
        summary: o.summary,
        running_since: o.running ? new Date().toISOString() : undefined,
        suggest_done: o['suggest-done'],
        tags: o.tag ? Object.fromEntries(o.tag.map((t) => [t, true])) : undefined,
      };
      if (!o.id) {
        if (!o.title) fail('item needs --title (or --id to change an item)');
        return print(await c.createItem({ ...fields, session }));
      }
      delete fields.title;
      delete fields.project;
      if (session) await c.addSession(o.id, session);
      return print(await c.updateItem(o.id, fields));
    }
    case 'folders':
      if (!o.off && !o.folder) fail('folders needs --folder PATH or --off');
      return print(await current().setFolders(o.off ? null : o.folder));
    case 'prompts':
      return print(await current().prompts());
    case 'answer':
      if (!o.prompt) fail('answer needs --prompt ID');
      return print(await current().answerPrompt(o.prompt, { link: o.link, error: o.error }));
    case 'seen':
      return print(await current().seen());
    case 'demo':
      return print(await fillDemo(backend, o.email || DEMO_EMAIL));
    default:
      fail(`unknown command "${command}"\n${USAGE}`);
  }
}

run().catch((error) =>
  fail(error.cause?.code === 'ECONNREFUSED' ? `the backend stand-in does not answer at ${backend}` : error.message),
);
