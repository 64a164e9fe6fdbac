import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { signIn } from './helpers.mjs';

const bin = join(dirname(fileURLToPath(import.meta.url)), '..', 'bin');
const run = promisify(execFile);

describe('the start command and the companion command', () => {
  const state = mkdtempSync(join(tmpdir(), 'standins-cli-'));
  const s = {};
  let child;
  let output = '';

  before(async () => {
    child = spawn(
      process.execPath,
      [
        join(bin, 'start.mjs'),
        '--demo',
        '--memory',
        '--backend-port',
        '0',
        '--relay-port',
        '0',
        '--site-port',
        '0',
        '--state',
        state,
      ],
      {
        env: { ...process.env, QUORVEX_STANDINS_OTP_INTERVAL: '0' },
        stdio: ['ignore', 'pipe', 'pipe'],
      },
    );
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`start.mjs did not get ready:\n${output}`)), 20_000);
      child.stdout.on('data', () => {
        const m = /ready backend=(\S+) relay=(\S+) site=(\S+)/.exec(output);
        if (m) {
          clearTimeout(timer);
          Object.assign(s, {
            backendUrl: m[1],
            relayUrl: m[2],
            siteUrl: m[3],
            key: 'sb_publishable_quorvex_local_0000000000',
          });
          resolve();
        }
      });
      child.once('exit', (code) => reject(new Error(`start.mjs ended with ${code}:\n${output}`)));
    });
  });
  after(async () => {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
    }
    rmSync(state, { recursive: true, force: true });
  });

  const companion = (...args) =>
    run(process.execPath, [
      join(bin, 'companion.mjs'),
      ...args,
      '--backend',
      s.backendUrl,
      '--state-file',
      join(state, 'companion.json'),
    ]).then((r) => JSON.parse(r.stdout));

  it('prints how to sign in to the demo account, whose alerts and checklist are filled', async () => {
    assert.match(output, /demo account\s+demo@quorvex\.test \(filled/);
    assert.match(output, /Email me a code/);
    const otp = s.backendUrl.replace(/\/$/, '') + '/__test/otp?email=demo@quorvex.test';
    assert.ok(output.includes(otp));
    const demo = await signIn(s, 'demo@quorvex.test');
    assert.ok(
      output.includes(`one-time code for demo@quorvex.test: ${await (await fetch(otp)).json().then((r) => r.code)}`),
    );
    const alerts = await demo.client
      .from('events')
      .select('tool, type')
      .is('archived_at', null)
      .is('resolved_at', null);
    assert.deepEqual(
      new Set(alerts.data.map((a) => a.tool)),
      new Set(['claude', 'codex', 'gemini', 'opencode', 'cursor', 'cmd']),
    );
    assert.deepEqual(new Set(alerts.data.map((a) => a.type)), new Set(['finished', 'needs_input', 'failed']));
    const all = await demo.client.from('events').select('project, archived_at, resolved_by');
    assert.deepEqual(new Set(all.data.map((a) => a.project)), new Set(['web-app', 'api', 'docs']));
    assert.equal(all.data.filter((a) => a.archived_at).length, 1);
    assert.deepEqual(
      all.data
        .filter((a) => a.resolved_by)
        .map((a) => a.resolved_by)
        .sort(),
      ['computer', 'newer'],
    );
    const { data: items } = await demo.client.rpc('my_checklist');
    assert.equal(items.length, 7);
    assert.ok(items.some((i) => i.done_suggested_at) && items.some((i) => i.sessions.length));
    const { data: machines } = await demo.client.from('machines').select('name, remote_folders').order('created_at');
    assert.deepEqual(
      machines.map((m) => m.name),
      ['Studio Mac', 'Work PC'],
    );
    assert.ok(machines.every((m) => m.remote_folders.length > 0));
    const { data: phones } = await demo.client
      .from('channels')
      .select('name')
      .eq('kind', 'expo')
      .is('disabled_at', null);
    assert.deepEqual(
      phones.map((p) => p.name),
      ['Sam’s iPhone', 'Pixel 8'],
    );
    const { data: signIns } = await demo.client.rpc('my_sign_ins');
    assert.deepEqual(new Set(signIns.map((x) => x.kind)), new Set(['ios', 'android', 'web', null]));
    assert.equal(signIns.filter((x) => x.gets_alerts).length, 2);
    // The waiting computer's code, as the approve screen takes it.
    const code = /asks to join with the code ([A-Z0-9]{4}-[A-Z0-9]{4})/.exec(output)?.[1];
    assert.ok(code, output);
    const { data: waiting, error } = await demo.client.rpc('device_code_info', { p_user_code: code });
    assert.equal(error, null);
    assert.deepEqual([waiting.hostname, waiting.platform], ['kitchen-mac', 'darwin']);
  });

  it('acts as a computer: connect, alert, resolve, item, folders, prompts', async () => {
    const zoe = await signIn(s, 'zoe@example.com');
    const machine = await companion(
      'connect',
      '--email',
      'zoe@example.com',
      '--name',
      'Zoe PC',
      '--platform',
      'windows',
    );
    assert.equal(machine.name, 'Zoe PC');
    const alert = await companion(
      'alert',
      '--tool',
      'codex',
      '--type',
      'needs_input',
      '--project',
      'api',
      '--session',
      'cx1',
      '--summary',
      'Which DB?',
    );
    const item = await companion(
      'item',
      '--title',
      'Pick a database',
      '--project',
      'api',
      '--session',
      'cx1',
      '--tool',
      'codex',
      '--tag',
      'verify',
    );
    await companion('item', '--id', item.id, '--suggest-done', 'Chose Postgres');
    const {
      data: [it1],
    } = await zoe.client.rpc('my_checklist');
    assert.deepEqual(
      [it1.title, it1.done_reason, it1.tags, it1.sessions[0].event_type],
      ['Pick a database', 'Chose Postgres', { verify: 'ai' }, 'needs_input'],
    );
    assert.deepEqual(await companion('resolve', '--event', alert.id), { resolved: 1 });
    await companion('folders', '--folder', 'C:\\code\\api');
    const { data: id } = await zoe.client.rpc('send_remote_prompt', {
      p_machine_id: machine.id,
      p_folder: 'C:\\code\\api',
      p_prompt: 'Add tests',
    });
    const [prompt] = await companion('prompts');
    assert.equal(prompt.id, id);
    await companion('answer', '--prompt', id, '--error', 'Claude Code is not installed');
    const row = await zoe.client.from('remote_prompts').select('link, error').eq('id', id).single();
    assert.deepEqual(row.data, { link: null, error: 'Claude Code is not installed' });
  });

  it('connects with a pairing code from the setup wizard', async () => {
    const yan = await signIn(s, 'yan@example.com');
    const { data: code } = await yan.client.rpc('get_pairing_code');
    assert.equal(
      (await companion('connect', '--code', code.code, '--name', 'Yan Mac', '--platform', 'darwin')).name,
      'Yan Mac',
    );
    assert.deepEqual((await yan.client.from('machines').select('name, platform')).data, [
      { name: 'Yan Mac', platform: 'darwin' },
    ]);
  });

  it('explains wrong use', async () => {
    await assert.rejects(companion('fly'), (e) => /unknown command "fly"/.test(e.stderr));
    await assert.rejects(companion('connect'), (e) => /exactly one of --email and --code/.test(e.stderr));
    await assert.rejects(companion('connect', '--code', 'nope'), (e) => /invalid_or_expired_code/.test(e.stderr));
  });

  it('stops on SIGTERM', async () => {
    child.kill('SIGTERM');
    const code = await new Promise((r) => child.once('exit', r));
    assert.equal(code, 0);
  });
});
