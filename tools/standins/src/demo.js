// Fills a demo account: two computers, alerts of every tool and type in three projects (one handled at
// the computer, one replaced by a newer alert, one archived), a checklist, two phones and the sign-ins of
// other devices; and makes a third computer wait for approval with a code.
import { randomBytes } from 'node:crypto';
import { Companion } from './companion-client.js';

export const DEMO_EMAIL = 'demo@quorvex.test';
const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString();
const key = () => randomBytes(32).toString('hex');

/** Connects the demo computers to `email`'s account and reports their work. Answers a short summary. */
export async function fillDemo(backendUrl, email = DEMO_EMAIL) {
  const mac = await Companion.connectTo(backendUrl, email, {
    name: 'Studio Mac',
    platform: 'darwin',
    machineKey: key(),
  });
  const pc = await Companion.connectTo(backendUrl, email, { name: 'Work PC', platform: 'windows', machineKey: key() });
  await mac.setFolders(['/Users/sam/code/web-app', '/Users/sam/code/api', '/Users/sam/code/docs']);
  await pc.setFolders(['C:\\Users\\sam\\code\\web-app', 'C:\\Users\\sam\\scripts']);
  for (const device of DEMO_DEVICES) await addDevice(backendUrl, { email, ...device });

  const a = (c, fields) => c.alert(fields);
  const archived = await a(pc, {
    tool: 'cmd',
    type: 'finished',
    project: 'api',
    summary: 'npm test: 214 passed',
    duration_s: 42,
  });
  await fetch(`${backendUrl.replace(/\/+$/, '')}/__test/archive`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, event_ids: [archived.id] }),
  });
  await a(pc, {
    tool: 'cmd',
    type: 'failed',
    project: 'web-app',
    summary: 'npm run build: 3 type errors in src/header.tsx',
    duration_s: 18,
  });
  await a(mac, {
    tool: 'opencode',
    type: 'finished',
    project: 'api',
    session_id: 'oc-4411',
    session_label: 'Regenerate OpenAPI docs',
    summary: 'Regenerated openapi.yaml and the client; all tests pass.',
    duration_s: 611,
    app: 'iTerm2',
  });
  await a(mac, {
    tool: 'gemini',
    type: 'failed',
    project: 'docs',
    session_id: 'gm-0930',
    session_label: 'Fix docs build',
    summary: 'The build failed: the plugin "mermaid" is not installed.',
    duration_s: 95,
    app: 'Terminal',
  });
  await a(pc, {
    tool: 'cursor',
    type: 'finished',
    project: 'web-app',
    session_id: 'cur-77a1',
    session_label: 'Tidy the header',
    summary: 'Moved the header into its own component.',
    duration_s: 1340,
    app: 'Cursor',
  });
  await a(mac, {
    tool: 'claude',
    type: 'finished',
    project: 'web-app',
    session_id: 'session_01dark',
    session_label: 'Dark mode toggle',
    summary: 'Added the toggle; waiting on your review.',
    duration_s: 480,
    app: 'Terminal',
    tab: 'web-app',
    link: 'https://claude.ai/code/session_01dark',
  });
  await a(mac, {
    tool: 'claude',
    type: 'needs_input',
    project: 'web-app',
    session_id: 'session_01dark',
    session_label: 'Dark mode toggle',
    summary: 'Should the toggle follow the system setting by default?',
    duration_s: 530,
    app: 'Terminal',
    tab: 'web-app',
    link: 'https://claude.ai/code/session_01dark',
  });
  await a(pc, {
    tool: 'codex',
    type: 'needs_input',
    project: 'api',
    session_id: 'cx-5512',
    session_label: 'Add rate limiting',
    summary: 'Redis or an in-memory limiter?',
    duration_s: 300,
    app: 'VS Code',
    tab: 'api',
  });
  await a(mac, {
    tool: 'claude',
    type: 'finished',
    project: 'web-app',
    session_id: 'session_01login',
    session_label: 'Fix login redirect',
    summary: 'The login page now returns to the page you came from. Added two tests.',
    duration_s: 754,
    app: 'Terminal',
    link: 'https://claude.ai/code/session_01login',
  });
  const handled = await a(pc, {
    tool: 'codex',
    type: 'finished',
    project: 'api',
    session_id: 'cx-5400',
    session_label: 'Bump dependencies',
    summary: 'Updated 12 packages.',
    duration_s: 200,
  });
  await pc.resolve({ event_ids: [handled.id] });

  const login = await mac.createItem({
    project: 'web-app',
    title: 'Fix login redirect',
    description: 'After sign-in, return to the page the user came from.',
    session: { tool: 'claude', session_id: 'session_01login', label: 'Fix login redirect' },
  });
  const dark = await mac.createItem({
    project: 'web-app',
    title: 'Dark mode toggle',
    description: 'A toggle in Settings that follows the system by default.',
    running_since: minutesAgo(25),
    session: { tool: 'claude', session_id: 'session_01dark', label: 'Dark mode toggle', running_since: minutesAgo(25) },
  });
  const header = await pc.createItem({
    project: 'web-app',
    title: 'Tidy the header',
    session: { tool: 'cursor', session_id: 'cur-77a1', label: 'Tidy the header' },
    tags: { verify: true },
  });
  await pc.createItem({
    project: 'api',
    title: 'Add rate limiting',
    description: 'Limit each API key to 100 requests a minute.',
    session: { tool: 'codex', session_id: 'cx-5512', label: 'Add rate limiting' },
    tags: { release: true },
  });
  await mac.createItem({
    project: 'api',
    title: 'Update the OpenAPI docs',
    summary: 'Regenerated openapi.yaml and the client.',
    suggest_done: 'The docs were regenerated and the tests pass.',
    session: { tool: 'opencode', session_id: 'oc-4411', label: 'Regenerate OpenAPI docs' },
  });
  await mac.createItem({
    project: 'docs',
    title: 'Fix the docs build',
    session: { tool: 'gemini', session_id: 'gm-0930', label: 'Fix docs build' },
  });
  await pc.createItem({ project: '', title: 'Try the new CLI flags' });
  // As the user would have it: the login fix done, web-app's items ranked, web-app first.
  await fetch(`${backendUrl.replace(/\/+$/, '')}/__test/checklist`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, done: [login.id], item_order: [dark.id, header.id], project_order: ['web-app'] }),
  });
  return { email, computers: [mac.machine.name, pc.machine.name], phones: 2, alerts: 10, items: 7 };
}

const DEMO_DEVICES = [
  {
    kind: 'ios',
    name: 'Sam’s iPhone',
    os: 'ios',
    phone: true,
    minutes_ago: 12,
    days_ago: 30,
    ip: '192.168.1.24',
    user_agent: 'Quorvex/1.4 CFNetwork/1568.100.1 Darwin/24.0.0',
  },
  {
    kind: 'android',
    name: 'Pixel 8',
    os: 'android',
    phone: true,
    minutes_ago: 300,
    days_ago: 9,
    ip: '192.168.1.31',
    user_agent: 'okhttp/4.12.0',
  },
  {
    kind: 'web',
    name: null,
    minutes_ago: 2 * 1440,
    days_ago: 3,
    ip: '203.0.113.8',
    user_agent:
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15',
  },
];

async function addDevice(backendUrl, body) {
  const res = await fetch(`${backendUrl}/__test/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`/__test/sign-in: ${res.status} ${await res.text()}`);
}

/** A computer that asked to join and waits for approval: answers its code for the approve screen. */
export async function waitingComputer(backendUrl) {
  const login = await Companion.startLogin(backendUrl, { name: 'kitchen-mac', platform: 'darwin', machineKey: key() });
  return login.user_code;
}
