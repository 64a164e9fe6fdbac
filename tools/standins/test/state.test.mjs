import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  chownSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { homedir, tmpdir } from 'node:os';
import { join } from 'node:path';
import { defaultStateDir } from '../src/config.js';
import { ownerOnlyProblem } from '../src/state.js';
import { request, signIn, start } from './helpers.mjs';

const mode = (path) => statSync(path).mode & 0o777;
const asRoot = process.getuid?.() === 0;
const OTHER_UID = 65534;

describe('the default state folder', () => {
  const cases = [
    ['the state variable', { QUORVEX_STANDINS_STATE: '/srv/standins', XDG_STATE_HOME: '/x' }, '/srv/standins'],
    ['XDG_STATE_HOME', { XDG_STATE_HOME: '/home/ann/.state' }, '/home/ann/.state/quorvex-standins'],
    [
      'a relative XDG_STATE_HOME, ignored',
      { XDG_STATE_HOME: 'state' },
      join(homedir(), '.local/state/quorvex-standins'),
    ],
    ['nothing set', {}, join(homedir(), '.local/state/quorvex-standins')],
  ];
  for (const [what, env, want] of cases) {
    it(`comes from ${what}`, () => assert.equal(defaultStateDir(env), want));
  }
  it('is never the shared temporary folder', () => {
    assert.ok(!defaultStateDir({ TMPDIR: tmpdir() }).startsWith(tmpdir()));
  });
});

describe('owner-only check', () => {
  const uid = 1000;
  const cases = [
    ['own, 700', { uid, mode: 0o40700 }, null],
    ['own, 600', { uid, mode: 0o100600 }, null],
    ['own, group-readable', { uid, mode: 0o100640 }, /open to other users \(mode 640\)/],
    ['own, world-writable', { uid, mode: 0o40777 }, /open to other users \(mode 777\)/],
    ["another user's, 600", { uid: 1001, mode: 0o100600 }, /belongs to another user \(uid 1001\)/],
  ];
  for (const [what, stats, want] of cases) {
    it(`${what}: ${want ? 'refused' : 'fine'}`, () => {
      const problem = ownerOnlyProblem(stats, uid);
      if (want) assert.match(problem, want);
      else assert.equal(problem, null);
    });
  }
});

describe('state kept on disk', () => {
  let root;
  before(() => {
    root = mkdtempSync(join(tmpdir(), 'standins-state-'));
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  const startIn = (dir, more = {}) => start({ stateDir: dir, dbFile: join(dir, 'standins.sqlite'), ...more });

  it('makes the folder, the token secret and the database owner-only, and reuses the secret', async () => {
    const dir = join(root, 'fresh', 'state');
    const s = await startIn(dir);
    const token = (await signIn(s, 'ann@example.com')).session.access_token;
    await s.close();
    assert.equal(mode(dir), 0o700);
    for (const name of readdirSync(dir)) assert.equal(mode(join(dir, name)), 0o600, name);
    assert.ok(existsSync(join(dir, 'jwt-secret')) && existsSync(join(dir, 'standins.sqlite')));

    // Tokens signed before a restart still hold after it.
    const again = await startIn(dir);
    try {
      const res = await request(again, 'GET', '/rest/v1/events?select=id', { token, apikey: again.key });
      assert.equal(res.status, 200, res.text);
    } finally {
      await again.close();
    }
  });

  it('tightens an existing database that others could read', async () => {
    const dir = join(root, 'old-db');
    mkdirSync(dir, { mode: 0o700 });
    writeFileSync(join(dir, 'standins.sqlite'), '', { mode: 0o644 });
    chmodSync(join(dir, 'standins.sqlite'), 0o644);
    const s = await startIn(dir);
    await s.close();
    assert.equal(mode(join(dir, 'standins.sqlite')), 0o600);
  });

  // [what, set up the folder, message]
  const refused = [
    [
      'a folder others can enter',
      (dir) => mkdirSync(dir, { mode: 0o755 }),
      /state folder is open to other users \(mode 755\)/,
    ],
    ['a shared temporary folder', (dir) => mkdirSync(dir, { mode: 0o1777 }), /state folder is open to other users/],
    [
      'a token secret others can read',
      (dir) => {
        mkdirSync(dir, { mode: 0o700 });
        writeFileSync(join(dir, 'jwt-secret'), 'planted', { mode: 0o644 });
      },
      /secret file is open to other users \(mode 644\)/,
    ],
    [
      'an empty token secret',
      (dir) => {
        mkdirSync(dir, { mode: 0o700 });
        writeFileSync(join(dir, 'jwt-secret'), '\n', { mode: 0o600 });
      },
      /secret file is empty/,
    ],
  ];
  if (asRoot) {
    refused.push(
      [
        'a folder another user made first',
        (dir) => {
          mkdirSync(dir, { mode: 0o700 });
          chownSync(dir, OTHER_UID, OTHER_UID);
        },
        /state folder belongs to another user \(uid 65534\)/,
      ],
      [
        'a token secret another user planted',
        (dir) => {
          mkdirSync(dir, { mode: 0o700 });
          writeFileSync(join(dir, 'jwt-secret'), 'planted', { mode: 0o600 });
          chownSync(join(dir, 'jwt-secret'), OTHER_UID, OTHER_UID);
        },
        /secret file belongs to another user \(uid 65534\)/,
      ],
      [
        'a database another user made first',
        (dir) => {
          mkdirSync(dir, { mode: 0o700 });
          writeFileSync(join(dir, 'standins.sqlite'), '', { mode: 0o600 });
          chownSync(join(dir, 'standins.sqlite'), OTHER_UID, OTHER_UID);
        },
        /database belongs to another user \(uid 65534\)/,
      ],
    );
  }
  for (const [what, prepare, message] of refused) {
    it(`refuses to start with ${what}`, async () => {
      const dir = join(root, what.replaceAll(' ', '-'));
      prepare(dir);
      const secretBefore = existsSync(join(dir, 'jwt-secret'));
      // Stand-ins that start anyway are stopped, so that the failure shows instead of a hang.
      const outcome = await startIn(dir).then(
        (s) => s.close().then(() => new Error('started')),
        (error) => error,
      );
      assert.match(outcome.message, message);
      assert.equal(existsSync(join(dir, 'jwt-secret')), secretBefore, 'a secret was written');
    });
  }
});
