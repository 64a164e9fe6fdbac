import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { parseFilters, splitTop, conditionSql, parseSelect, orderSql } from '../src/query.js';
import { normalizeTime, createClock } from '../src/time.js';
import { signJwt, verifyJwt } from '../src/jwt.js';

const sql = (query, table = 'events') => {
  const params = [];
  const text = parseFilters(new URLSearchParams(query))
    .map((c) => conditionSql(c, table, params))
    .join(' AND ');
  return [text, params];
};

describe('the query forms of the REST interface', () => {
  const cases = [
    ['archived_at=is.null', ['"archived_at" IS NULL', []]],
    ['resolved_at=not.is.null', ['NOT ("resolved_at" IS NULL)', []]],
    ['type=in.(needs_input,failed)', ['"type" IN (?, ?)', ['needs_input', 'failed']]],
    ['project=in.("a,b",c)', ['"project" IN (?, ?)', ['a,b', 'c']]],
    ['id=in.()', ['0', []]],
    ['project=eq.my app', ['"project" = ?', ['my app']]],
    ['tool=neq.cmd', ['"tool" <> ?', ['cmd']]],
    ['duration_s=gte.60', ['"duration_s" >= ?', [60]]],
    ['created_at=lte.2026-01-02T03:04:05.678Z', ['"created_at" <= ?', ['2026-01-02T03:04:05.678000+00:00']]],
    ['created_at=gt.2026-01-02T03:04:05.678901+00:00', ['"created_at" > ?', ['2026-01-02T03:04:05.678901+00:00']]],
    [
      'or=(type.eq.failed,and(tool.eq.claude,project.is.null))',
      ['("type" = ? OR ("tool" = ? AND "project" IS NULL))', ['failed', 'claude']],
    ],
    ['not.or=(type.eq.failed,project.eq."x,y")', ['NOT ("type" = ? OR "project" = ?)', ['failed', 'x,y']]],
    ['id=eq.1&id=neq.2', ['"id" = ? AND "id" <> ?', ['1', '2']]],
  ];
  for (const [query, expected] of cases) {
    it(`reads ${query}`, () => assert.deepEqual(sql(query), expected));
  }

  it('keeps select, order, limit and offset out of the filters', () => {
    assert.deepEqual(sql('select=id&order=created_at.desc&limit=5&offset=1'), ['', []]);
  });

  it('splits at top-level commas only', () => {
    assert.deepEqual(splitTop('a,b(c,d),"e,f"'), ['a', 'b(c,d)', '"e,f"']);
  });

  it('reads select lists with aliases and orders with nulls', () => {
    assert.deepEqual(parseSelect('id, when:created_at', 'events'), [
      { column: 'id', key: 'id' },
      { column: 'created_at', key: 'when' },
    ]);
    assert.equal(
      orderSql('created_at.desc,id', 'events'),
      ' ORDER BY "created_at" DESC NULLS FIRST, "id" ASC NULLS LAST',
    );
    assert.equal(orderSql('archived_at.asc.nullsfirst', 'events'), ' ORDER BY "archived_at" ASC NULLS FIRST');
  });
});

describe('timestamps and tokens', () => {
  it('writes every time in one form', () => {
    for (const [input, out] of [
      ['2026-03-04T05:06:07Z', '2026-03-04T05:06:07.000000+00:00'],
      ['2026-03-04T05:06:07.1+02:00', '2026-03-04T03:06:07.100000+00:00'],
      ['2026-03-04 05:06:07.123456789', '2026-03-04T05:06:07.123456+00:00'],
      ['2026-03-04', '2026-03-04T00:00:00.000000+00:00'],
      ['2026-02-30T00:00:00Z', null],
      ['soon', null],
    ])
      assert.equal(normalizeTime(input), out, input);
  });

  it('stamps strictly increasing times', () => {
    const clock = createClock();
    const stamps = Array.from({ length: 50 }, () => clock.stamp());
    assert.deepEqual([...stamps].sort(), stamps);
    assert.equal(new Set(stamps).size, 50);
  });

  it('signs and checks tokens', () => {
    const now = Date.now();
    const token = signJwt({ sub: 'u', exp: Math.floor(now / 1000) + 60 }, 'k');
    assert.equal(verifyJwt(token, 'k', now).ok, true);
    assert.equal(verifyJwt(token, 'other', now).reason, 'signature');
    assert.equal(verifyJwt(token, 'k', now + 61_000).reason, 'expired');
    assert.equal(verifyJwt('a.b', 'k', now).reason, 'malformed');
    const none = `${Buffer.from('{"alg":"none"}').toString('base64url')}.${token.split('.')[1]}.`;
    assert.equal(verifyJwt(none, 'k', now).reason, 'malformed');
  });
});
