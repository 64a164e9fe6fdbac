import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { useStandins, signIn, request } from './helpers.mjs';
import { Companion } from '../src/companion-client.js';

const ALERT_COLUMNS =
  'id, tool, type, project, session_id, session_label, duration_s, summary, created_at, archived_at, resolved_at, resolved_by, app, tab, link, session_note, machine_id';

describe('tables through the client library', () => {
  const s = useStandins();
  let ann, bob, mac, pc, bobPc;
  const ids = {};

  before(async () => {
    ann = await signIn(s, 'ann@example.com');
    bob = await signIn(s, 'bob@example.com');
    mac = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'Mac', platform: 'darwin' });
    pc = await Companion.connectTo(s.backendUrl, 'ann@example.com', { name: 'PC', platform: 'windows' });
    bobPc = await Companion.connectTo(s.backendUrl, 'bob@example.com', { name: 'Bob PC', platform: 'linux' });
    await mac.setFolders(['/code/web']);
    ids.f1 = (await mac.alert({ tool: 'claude', type: 'finished', project: 'web', session_id: 's1' })).id;
    ids.n1 = (await mac.alert({ tool: 'codex', type: 'needs_input', project: 'api', session_id: 's2' })).id;
    ids.x1 = (await pc.alert({ tool: 'gemini', type: 'failed', project: 'web', session_id: 's3' })).id;
    ids.r1 = (await pc.alert({ tool: 'cmd', type: 'finished', project: 'ops' })).id;
    await pc.resolve({ event_ids: [ids.r1] });
    ids.bob = (await bobPc.alert({ tool: 'claude', type: 'finished', project: 'web' })).id;
  });

  const open = (c) =>
    c
      .from('events')
      .select(ALERT_COLUMNS)
      .is('archived_at', null)
      .is('resolved_at', null)
      .order('created_at', { ascending: false })
      .limit(50);

  it('reads the open alerts as loadAlerts does: base, needs attention, and a scope', async () => {
    const base = await open(ann.client);
    assert.equal(base.error, null);
    assert.deepEqual(
      base.data.map((e) => e.id),
      [ids.x1, ids.n1, ids.f1],
    );
    assert.deepEqual(Object.keys(base.data[0]).join(', '), ALERT_COLUMNS);
    const attention = await open(ann.client).in('type', ['needs_input', 'failed']);
    assert.deepEqual(
      attention.data.map((e) => e.id),
      [ids.x1, ids.n1],
    );
    const scoped = await open(ann.client).eq('machine_id', mac.machine.id).eq('project', 'web');
    assert.deepEqual(
      scoped.data.map((e) => e.id),
      [ids.f1],
    );
  });

  it('reads the archive as loadArchive does', async () => {
    const handled = await ann.client
      .from('events')
      .select(ALERT_COLUMNS)
      .is('archived_at', null)
      .not('resolved_at', 'is', null)
      .order('resolved_at', { ascending: false })
      .limit(100);
    assert.deepEqual(
      handled.data.map((e) => e.id),
      [ids.r1],
    );
    assert.equal(handled.data[0].resolved_by, 'computer');
  });

  it('archives with an update by ids, restores, and archives all up to a time answering id and created_at', async () => {
    const now = new Date().toISOString();
    const upd = await ann.client.from('events').update({ archived_at: now }).in('id', [ids.f1]);
    assert.equal(upd.error, null);
    const archived = await ann.client
      .from('events')
      .select('id, archived_at')
      .not('archived_at', 'is', null)
      .order('archived_at', { ascending: false })
      .limit(100);
    assert.deepEqual(
      archived.data.map((e) => e.id),
      [ids.f1],
    );
    assert.match(archived.data[0].archived_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00$/);
    await ann.client.from('events').update({ archived_at: null }).in('id', [ids.f1]);

    const {
      data: [newest],
    } = await open(ann.client);
    const all = await ann.client
      .from('events')
      .update({ archived_at: new Date().toISOString() })
      .is('archived_at', null)
      .is('resolved_at', null)
      .lte('created_at', newest.created_at)
      .select('id, created_at');
    assert.equal(all.error, null);
    assert.deepEqual(all.data.map((e) => e.id).sort(), [ids.f1, ids.n1, ids.x1].sort());
    assert.deepEqual(Object.keys(all.data[0]), ['id', 'created_at']);
    assert.deepEqual((await open(ann.client)).data, []);
    await ann.client.from('events').update({ archived_at: null }).in('id', [ids.f1, ids.n1, ids.x1]);
  });

  it('reads one row or none, and exactly one row', async () => {
    const one = await ann.client.from('events').select(ALERT_COLUMNS).eq('id', ids.n1).maybeSingle();
    assert.equal(one.data.id, ids.n1);
    const none = await ann.client.from('machines').select('id, name').eq('id', 'no-such-id').maybeSingle();
    assert.deepEqual([none.data, none.error], [null, null]);
    const rules = await ann.client.from('rules').select('event_types').single();
    assert.deepEqual(rules.data, { event_types: ['finished', 'needs_input', 'failed'] });
    const notOne = await ann.client.from('machines').select('id').single();
    assert.equal(notOne.status, 406);
    assert.equal(notOne.error.code, 'PGRST116');
  });

  it('reads machines with the selections of the screens', async () => {
    const settings = await ann.client
      .from('machines')
      .select('id, name, platform, last_seen_at, revoked_at, remote_folders')
      .order('created_at', { ascending: true });
    assert.deepEqual(
      settings.data.map((m) => m.name),
      ['Mac', 'PC'],
    );
    assert.deepEqual(settings.data[0].remote_folders, ['/code/web']);
    assert.equal(settings.data[1].remote_folders, null);
    assert.ok(settings.data[0].last_seen_at);
    const prompts = await ann.client
      .from('machines')
      .select('id, name, remote_folders')
      .is('revoked_at', null)
      .not('remote_folders', 'is', null)
      .order('created_at');
    assert.deepEqual(
      prompts.data.map((m) => m.name),
      ['Mac'],
    );
    const first = await ann.client.from('events').select('id').eq('machine_id', pc.machine.id).limit(1).maybeSingle();
    assert.ok(first.data.id);
  });

  it('understands or=, neq, gt and gte, and counts', async () => {
    const either = await ann.client
      .from('events')
      .select('id')
      .or(`type.eq.needs_input,and(tool.eq.claude,project.eq.web)`);
    assert.deepEqual(either.data.map((e) => e.id).sort(), [ids.f1, ids.n1].sort());
    const neq = await ann.client.from('events').select('id').neq('tool', 'cmd');
    assert.equal(neq.data.length, 3);
    const {
      data: [oldest],
    } = await ann.client.from('events').select('created_at').order('created_at').limit(1);
    assert.equal((await ann.client.from('events').select('id').gt('created_at', oldest.created_at)).data.length, 3);
    assert.equal((await ann.client.from('events').select('id').gte('created_at', oldest.created_at)).data.length, 4);
    const counted = await ann.client.from('events').select('id', { count: 'exact' }).limit(1);
    assert.deepEqual([counted.count, counted.data.length], [4, 1]);
  });

  it('changes the alert types of the rules row and renames a computer, answering chosen columns', async () => {
    const rules = await ann.client
      .from('rules')
      .update({ event_types: ['needs_input', 'failed'] })
      .eq('user_id', ann.user.id);
    assert.equal(rules.error, null);
    assert.deepEqual((await ann.client.from('rules').select('event_types').single()).data.event_types, [
      'needs_input',
      'failed',
    ]);
    const renamed = await ann.client
      .from('machines')
      .update({ name: '  Laptop ' })
      .eq('id', pc.machine.id)
      .select('id, name');
    assert.deepEqual(renamed.data, [{ id: pc.machine.id, name: 'Laptop' }]);
  });

  it('keeps every user to their own rows', async () => {
    assert.deepEqual(
      (await open(bob.client)).data.map((e) => e.id),
      [ids.bob],
    );
    assert.deepEqual((await bob.client.from('events').select('id').eq('id', ids.f1)).data, []);
    const upd = await bob.client
      .from('events')
      .update({ archived_at: new Date().toISOString() })
      .eq('id', ids.f1)
      .select('id');
    assert.deepEqual(upd.data, []);
    const del = await bob.client.from('machines').delete().eq('id', mac.machine.id).select('id');
    assert.deepEqual(del.data, []);
    assert.equal((await ann.client.from('machines').select('id')).data.length, 2);
    assert.deepEqual((await bob.client.from('rules').select('user_id')).data, [{ user_id: bob.user.id }]);
    assert.equal((await bob.client.rpc('my_checklist')).data.length, 0);
  });

  it('deletes a phone channel and a computer, whose alerts go with it', async () => {
    s.store.db
      .prepare(
        "INSERT INTO channels (id, user_id, kind, name, created_at) VALUES ('ch1', ?, 'expo', 'iPhone', '2026-01-01T00:00:00.000000+00:00')",
      )
      .run(ann.user.id);
    const phones = await ann.client
      .from('channels')
      .select('id, name')
      .eq('kind', 'expo')
      .is('disabled_at', null)
      .order('created_at');
    assert.deepEqual(phones.data, [{ id: 'ch1', name: 'iPhone' }]);
    assert.equal((await ann.client.from('channels').delete().eq('id', 'ch1')).error, null);
    assert.equal((await ann.client.from('machines').delete().eq('id', pc.machine.id)).error, null);
    assert.deepEqual((await ann.client.from('events').select('id').eq('machine_id', pc.machine.id)).data, []);
    await assert.rejects(pc.alert({ tool: 'claude', type: 'finished' }), /unknown_machine|not connected/);
  });

  it('answers HEAD and Content-Range like the REST interface', async () => {
    const res = await request(s, 'GET', '/rest/v1/events?select=id&limit=1', {
      token: ann.session.access_token,
      headers: { Prefer: 'count=exact' },
    });
    assert.equal(res.headers.get('content-range'), '0-0/2', 'two alerts are left after the computer went');
    const head = await request(s, 'HEAD', '/rest/v1/events?select=id', { token: ann.session.access_token });
    assert.equal(head.status, 200);
    assert.equal(head.text, '');
  });

  it('deletes archived alerts 7 days after they were archived', async () => {
    const weekAgo = s.store.clock.fromNow(-7 * 86_400_000 - 1000);
    s.store.db.prepare('UPDATE events SET archived_at = ? WHERE id = ?').run(weekAgo, ids.f1);
    assert.deepEqual((await ann.client.from('events').select('id').eq('id', ids.f1)).data, []);
  });
});
