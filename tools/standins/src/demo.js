// Fills a demo account: two computers, alerts of every tool and type, and a checklist.
import { randomBytes } from 'node:crypto';
import { Companion } from './companion.js';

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

  const a = (c, fields) => c.alert(fields);
  await a(pc, { tool: 'cmd', type: 'finished', project: 'scripts', summary: 'npm test: 214 passed', duration_s: 42 });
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
  return { email, computers: [mac.machine.name, pc.machine.name], alerts: 9, items: 7 };
}
