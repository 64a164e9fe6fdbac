import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { useStandins, signIn, client, request } from './helpers.mjs';
import { Companion } from '../src/companion-client.js';

const DAY = 86_400_000;

describe('checklist procedures', () => {
  const s = useStandins();
  let ann, mac, item, bare;
  before(async () => {
    ann = await signIn(s, 'ann@example.com');
    mac = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Mac', platform: 'darwin' });
    await mac.alert({
      tool: 'claude',
      type: 'finished',
      project: 'web',
      session_id: 's1',
      link: 'https://claude.ai/code/session_1',
    });
    await mac.alert({ tool: 'claude', type: 'needs_input', project: 'web', session_id: 's1' });
    item = await mac.createItem({
      project: 'web',
      title: 'Fix login',
      description: 'Return to the page',
      session: { tool: 'claude', session_id: 's1', label: 'Login fix' },
      suggest_done: 'Tests pass',
      tags: { verify: true },
    });
    bare = await mac.createItem({ title: 'Loose end' });
  });

  it('answers items with their sessions', async () => {
    const { data, error } = await ann.client.rpc('my_checklist');
    assert.equal(error, null);
    const [first, second] = data;
    assert.equal(first.id, item.id);
    assert.equal(first.title, 'Fix login');
    assert.equal(first.alerts, 2);
    assert.equal(first.done_reason, 'Tests pass');
    assert.deepEqual(first.tags, { verify: 'ai' });
    assert.equal(first.sessions.length, 1);
    const session = first.sessions[0];
    assert.deepEqual(
      [session.tool, session.session_id, session.label, session.machine, session.open, session.event_type],
      ['claude', 's1', 'Login fix', 'Mac', true, 'needs_input'],
    );
    assert.equal(session.link, 'https://claude.ai/code/session_1');
    assert.equal(session.event_id, session.latest_event_id);
    assert.deepEqual([second.project, second.sessions, second.tags, second.checked_at], ['', [], null, null]);
    const alerts = await ann.client.rpc('checklist_item_alerts', { p_item_id: item.id });
    assert.deepEqual(
      alerts.data.map((a) => a.type),
      ['needs_input', 'finished'],
    );
    assert.equal(alerts.data[1].resolved_by, 'newer');
  });

  it('stamps checked_at itself, and removes a done item after 4 days', async () => {
    const before = new Date().toISOString();
    assert.equal(
      (await ann.client.rpc('set_checklist_item_checked', { p_item_id: bare.id, p_checked: true })).error,
      null,
    );
    let { data } = await ann.client.rpc('my_checklist');
    const done = data.find((i) => i.id === bare.id);
    assert.ok(Date.parse(done.checked_at) >= Date.parse(before), done.checked_at);
    assert.equal(
      (await ann.client.rpc('set_checklist_item_checked', { p_item_id: item.id, p_checked: true })).error,
      null,
    );
    assert.equal(
      (await ann.client.rpc('set_checklist_item_checked', { p_item_id: item.id, p_checked: false })).error,
      null,
    );
    // Four days and a second later (the access token would have expired by then, so age the row instead).
    s.store.db
      .prepare('UPDATE checklist_items SET checked_at = ? WHERE id = ?')
      .run(s.store.clock.fromNow(-4 * DAY - 1000), bare.id);
    ({ data } = await ann.client.rpc('my_checklist'));
    assert.deepEqual(
      data.map((i) => i.id),
      [item.id],
      'the done item went, the reopened one stayed',
    );
  });

  it('renames, notes, tags and dismisses', async () => {
    assert.equal(
      (await ann.client.rpc('rename_checklist_item', { p_item_id: item.id, p_title: '  Fix   the login ' })).data,
      'Fix the login',
    );
    assert.equal(
      (await ann.client.rpc('set_checklist_item_note', { p_item_id: item.id, p_note: 'Check Safari' })).data,
      'Check Safari',
    );
    assert.equal((await ann.client.rpc('set_checklist_item_note', { p_item_id: item.id, p_note: '   ' })).data, null);
    assert.deepEqual(
      (await ann.client.rpc('set_checklist_item_tag', { p_item_id: item.id, p_tag: 'verify', p_on: false })).data,
      { verify: 'off' },
    );
    assert.deepEqual(
      (await ann.client.rpc('set_checklist_item_tag', { p_item_id: item.id, p_tag: 'release', p_on: true })).data,
      { verify: 'off', release: 'person' },
    );
    await mac.updateItem(item.id, { tags: { verify: true, waiting: true } });
    assert.equal((await ann.client.rpc('dismiss_checklist_suggestion', { p_item_id: item.id })).error, null);
    const {
      data: [it1],
    } = await ann.client.rpc('my_checklist');
    assert.deepEqual(
      it1.tags,
      { verify: 'off', release: 'person', waiting: 'ai' },
      "the user's choices win over the agent's",
    );
    assert.deepEqual([it1.done_suggested_at, it1.done_reason, it1.title], [null, null, 'Fix the login']);
    const bad = await ann.client.rpc('set_checklist_item_tag', { p_item_id: item.id, p_tag: 'urgent', p_on: true });
    assert.equal(bad.error.message, 'invalid_tag');
    assert.equal(
      (await ann.client.rpc('rename_checklist_item', { p_item_id: 'nope', p_title: 'x' })).error.message,
      'item_not_found',
    );
  });

  it('keeps the project order and the item order', async () => {
    assert.deepEqual((await ann.client.rpc('my_checklist_project_order')).data, []);
    assert.equal((await ann.client.rpc('set_checklist_project_order', { p_projects: ['web', 'api'] })).error, null);
    assert.equal((await ann.client.rpc('set_checklist_item_order', { p_items: [item.id] })).error, null);
    assert.deepEqual((await ann.client.rpc('my_checklist_project_order')).data, ['web', 'api']);
    assert.deepEqual((await ann.client.rpc('my_checklist_item_order')).data, [item.id]);
  });

  it('removes only done items, and clears the whole checklist', async () => {
    const open = await ann.client.rpc('remove_checked_items', { p_item_id: item.id });
    assert.equal(open.error.message, 'item_not_done');
    const extra = await mac.createItem({ project: 'api', title: 'Extra' });
    await ann.client.rpc('set_checklist_item_checked', { p_item_id: extra.id, p_checked: true });
    assert.equal((await ann.client.rpc('remove_checked_items', { p_item_id: extra.id })).error, null);
    assert.deepEqual(
      (await ann.client.rpc('my_checklist')).data.map((i) => i.id),
      [item.id],
    );
    assert.equal((await ann.client.rpc('clear_my_checklist')).error, null);
    assert.deepEqual((await ann.client.rpc('my_checklist')).data, []);
    assert.deepEqual((await ann.client.rpc('my_checklist_item_order')).data, []);
  });

  it('writes a session note on every alert of the session', async () => {
    const {
      data: [a],
    } = await ann.client.from('events').select('id').eq('session_id', 's1').limit(1);
    assert.equal((await ann.client.rpc('set_session_note', { p_event_id: a.id, p_note: 'Ask Sam' })).data, 'Ask Sam');
    const notes = await ann.client.from('events').select('session_note').eq('session_id', 's1');
    assert.deepEqual(
      notes.data.map((e) => e.session_note),
      ['Ask Sam', 'Ask Sam'],
    );
    const tooLong = await ann.client.rpc('set_session_note', { p_event_id: a.id, p_note: 'x'.repeat(201) });
    assert.equal(tooLong.error.message, 'note_too_long');
  });
});

describe('sign-ins and account procedures', () => {
  const s = useStandins();

  it('records a desktop sign-in and matches it to its connected computer', async () => {
    const ann = await signIn(s, 'ann@example.com');
    const key = 'a'.repeat(64);
    await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Desk', platform: 'linux', machineKey: key });
    const reg = await ann.client.rpc('register_sign_in', {
      p_kind: 'desktop',
      p_name: 'Desk',
      p_os: 'windows',
      p_app_version: '0.2.39',
      p_machine_key: key,
      p_channel_id: null,
    });
    assert.equal(reg.error, null);
    const {
      data: [row],
    } = await ann.client.rpc('my_sign_ins');
    assert.equal(row.kind, 'desktop');
    assert.equal(row.machine_name, 'Desk');
    assert.ok(row.machine_id);
    assert.equal(row.current, true);
    assert.equal(row.gets_alerts, false);
    assert.equal(row.ip, '127.0.0.1');
    assert.ok(row.signed_in_at && row.last_active_at && 'user_agent' in row);
    assert.equal((await ann.client.rpc('register_sign_in', { p_kind: 'fridge' })).error.message, 'invalid_kind');
  });

  it('switches e-mail alerts, shown by my_billing', async () => {
    const bob = await signIn(s, 'bob@example.com');
    assert.equal((await bob.client.rpc('my_billing')).data.email_on, false);
    assert.equal((await bob.client.rpc('set_email_alerts', { p_on: true })).error, null);
    assert.equal((await bob.client.rpc('my_billing')).data.email_on, true);
  });

  it('deletes the account with its data and ends its sign-ins', async () => {
    const cy = await signIn(s, 'cy@example.com');
    const pc = await Companion.connectTo(s.backendUrl, 'cy@example.com', { name: 'PC' });
    await pc.alert({ tool: 'claude', type: 'finished' });
    assert.equal((await cy.client.rpc('delete_account')).error, null);
    assert.match(JSON.stringify((await cy.client.from('events').select('id')).error), /session_ended/);
    assert.equal(s.store.db.prepare('SELECT COUNT(*) AS n FROM events WHERE user_id = ?').get(cy.user.id).n, 0);
    const again = await signIn(s, 'cy@example.com');
    assert.deepEqual((await again.client.from('machines').select('id')).data, [], 'a new account starts empty');
  });
});

describe('pairing, approval and remote prompts', () => {
  const s = useStandins();
  let ann;
  before(async () => {
    ann = await signIn(s, 'ann@example.com');
  });

  it('connects a computer with the pairing code of get_pairing_code, once', async () => {
    const { data: code } = await ann.client.rpc('get_pairing_code');
    assert.match(code.code, /^[a-z0-9]{12}$/);
    assert.ok(Date.parse(code.expires_at) > Date.now() + 3_000_000);
    const pc = await Companion.pair(s.backendUrl, code.code, { name: 'New PC', platform: 'windows' });
    const { data } = await ann.client.from('machines').select('id, name').is('revoked_at', null).order('created_at');
    assert.deepEqual(data, [{ id: pc.machine.id, name: 'New PC' }]);
    await assert.rejects(Companion.pair(s.backendUrl, code.code, { name: 'Again' }), /invalid_or_expired_code/);
  });

  it('lets pairing codes expire', async () => {
    const { data: code } = await ann.client.rpc('get_pairing_code');
    s.store.clock.offsetMs += 3_601_000;
    try {
      await assert.rejects(Companion.pair(s.backendUrl, code.code, { name: 'Late' }), /invalid_or_expired_code/);
    } finally {
      s.store.clock.offsetMs -= 3_601_000;
    }
  });

  it('shows a waiting computer by its code, approves it, and the computer gets its token', async () => {
    const waiting = await Companion.startLogin(s.backendUrl, { name: 'kitchen-mac', platform: 'darwin' });
    assert.match(waiting.user_code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    assert.equal(await Companion.pollLogin(s.backendUrl, waiting.device_code), null);
    const info = await ann.client.rpc('device_code_info', {
      p_user_code: waiting.user_code.toLowerCase().replace('-', ''),
    });
    assert.deepEqual(
      [info.data.hostname, info.data.platform, info.data.requested_from],
      ['kitchen-mac', 'darwin', '127.0.0.1'],
    );
    assert.ok(info.data.age_s >= 0);
    const approved = await ann.client.rpc('approve_device_code', {
      p_user_code: waiting.user_code,
      p_machine_name: ' Kitchen ',
    });
    assert.deepEqual(approved.data, { machine_name: 'Kitchen' });
    const computer = await Companion.pollLogin(s.backendUrl, waiting.device_code);
    assert.equal(computer.machine.name, 'Kitchen');
    assert.ok((await computer.alert({ tool: 'codex', type: 'finished' })).id);
  });

  it('answers null for an unknown code, then too_many_attempts', async () => {
    const bob = await signIn(s, 'bob@example.com');
    for (let i = 0; i < 4; i++)
      assert.equal((await bob.client.rpc('device_code_info', { p_user_code: 'ZZZZ-ZZZZ' })).data, null);
    const wrong = await bob.client.rpc('approve_device_code', { p_user_code: 'ZZZZ-ZZZZ', p_machine_name: null });
    assert.equal(wrong.error.message, 'invalid_or_expired_code');
    assert.equal(
      (await bob.client.rpc('device_code_info', { p_user_code: 'ZZZZ-ZZZZ' })).error.message,
      'too_many_attempts',
    );
    assert.equal(
      (await bob.client.rpc('approve_device_code', { p_user_code: 'ZZZZ-ZZZZ' })).error.message,
      'too_many_attempts',
    );
  });

  it('answers not_authenticated to an approval without a sign-in', async () => {
    const res = await client(s).rpc('approve_device_code', { p_user_code: 'ABCD-1234', p_machine_name: null });
    assert.equal(res.error.message, 'not_authenticated');
  });

  it('queues a prompt for a computer that takes prompts, which answers with a link', async () => {
    const mac = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Mac', platform: 'darwin' });
    const off = await ann.client.rpc('send_remote_prompt', {
      p_machine_id: mac.machine.id,
      p_folder: '/code/web',
      p_prompt: 'Hi',
    });
    assert.equal(off.error.message, 'remote_prompts_off');
    await mac.setFolders(['/code/web']);
    const outside = await ann.client.rpc('send_remote_prompt', {
      p_machine_id: mac.machine.id,
      p_folder: '/etc',
      p_prompt: 'Hi',
    });
    assert.equal(outside.error.message, 'folder_not_allowed');
    const { data: id, error } = await ann.client.rpc('send_remote_prompt', {
      p_machine_id: mac.machine.id,
      p_folder: '/code/web',
      p_prompt: '  Add a test  ',
    });
    assert.equal(error, null);
    const row = () => ann.client.from('remote_prompts').select('link, error').eq('id', id).maybeSingle();
    assert.deepEqual((await row()).data, { link: null, error: null });
    const [taken] = await mac.prompts();
    assert.deepEqual([taken.id, taken.folder, taken.prompt], [id, '/code/web', 'Add a test']);
    assert.deepEqual(await mac.prompts(), [], 'a prompt is taken once');
    await mac.answerPrompt(id, { link: 'https://claude.ai/code/session_42' });
    assert.deepEqual((await row()).data, { link: 'https://claude.ai/code/session_42', error: null });
  });
});

describe('procedure answers on the wire', () => {
  const s = useStandins();
  it('answers 204 for a procedure without an answer and JSON null for an empty one', async () => {
    const { session } = await signIn(s, 'ann@example.com');
    const none = await request(s, 'POST', '/rest/v1/rpc/set_email_alerts', {
      token: session.access_token,
      body: { p_on: false },
    });
    assert.equal(none.status, 204);
    const nul = await request(s, 'POST', '/rest/v1/rpc/device_code_info', {
      token: session.access_token,
      body: { p_user_code: 'AAAA-BBBB' },
    });
    assert.deepEqual([nul.status, nul.text], [200, 'null']);
  });
});
