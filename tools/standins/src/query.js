// The REST query forms the backend client library sends, read into conditions and turned into SQL:
// select=a,b  col=eq.v (neq gt gte lt lte)  col=is.null  col=in.(a,"b,c")  col=not.<op>.<v>
// or=(a.eq.1,and(b.is.null,c.gt.2))  order=a.desc,b.asc.nullslast  limit=  offset=
import { HttpError } from './http.js';
import { TABLES } from './tables.js';
import { normalizeTime } from './time.js';

/** An error in the REST interface's shape. */
export const pgError = (status, code, message, details = null, hint = null) =>
  new HttpError(status, { code, details, hint, message });

const parseFail = (text, details) => pgError(400, 'PGRST100', `failed to parse filter (${text})`, details);
/** How deep and( / or( groups may nest, the top-level and= / or= counting as the first level. */
export const FILTER_DEPTH = 100;
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict']);
const SYMBOLS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

/** Splits at the commas outside parentheses and double quotes. */
export function splitTop(text, whole = text) {
  const parts = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      cur += c;
      if (c === '\\' && i + 1 < text.length) cur += text[++i];
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === '(') depth++;
    else if (c === ')' && --depth < 0) throw parseFail(whole, 'unbalanced parentheses');
    else if (c === ',' && depth === 0) {
      parts.push(cur);
      cur = '';
      continue;
    }
    cur += c;
  }
  if (quoted || depth !== 0) throw parseFail(whole, 'unbalanced quotes or parentheses');
  parts.push(cur);
  return parts;
}

const unquote = (v) => (v.length >= 2 && v[0] === '"' && v.at(-1) === '"' ? v.slice(1, -1).replace(/\\(.)/g, '$1') : v);

/** Reads "[not.]op.value" for `column` into a comparison. */
export function parseOperation(column, text, inTree = false) {
  let rest = text;
  const negate = rest.startsWith('not.');
  if (negate) rest = rest.slice(4);
  const dot = rest.indexOf('.');
  const op = dot < 0 ? rest : rest.slice(0, dot);
  const raw = dot < 0 ? '' : rest.slice(dot + 1);
  if (dot < 0 || !(op in SYMBOLS || op === 'is' || op === 'in')) {
    throw parseFail(`${column}=${text}`, `unknown or unsupported operator "${op}"`);
  }
  let value = raw;
  if (op === 'in') {
    if (!/^\(.*\)$/s.test(raw)) throw parseFail(`${column}=${text}`, 'in. needs a list in parentheses');
    const inner = raw.slice(1, -1);
    value = inner === '' ? [] : splitTop(inner, text).map((v) => unquote(v));
  } else if (op === 'is') {
    value = raw.toLowerCase();
    if (!['null', 'true', 'false', 'unknown'].includes(value))
      throw parseFail(`${column}=${text}`, 'is. takes null, true, false or unknown');
  } else if (inTree) {
    value = unquote(raw);
  }
  return { kind: 'cmp', column, op, negate, value };
}

function parseTreeItem(text, depth) {
  const m = /^(not\.)?(and|or)\((.*)\)$/s.exec(text);
  if (m) return parseGroup(m[2], m[3], Boolean(m[1]), text, depth + 1);
  const dot = text.indexOf('.');
  if (dot <= 0) throw parseFail(text, 'expected column.operator.value');
  return parseOperation(text.slice(0, dot), text.slice(dot + 1), true);
}

function parseGroup(op, inner, negate, whole, depth = 1) {
  if (depth > FILTER_DEPTH) throw parseFail(`${op}=(…)`, `logic filters nested deeper than ${FILTER_DEPTH} levels`);
  const items = inner.trim() === '' ? [] : splitTop(inner, whole).map((s) => parseTreeItem(s.trim(), depth));
  return { kind: 'group', op, negate, items };
}

/** Reads the query string's filters into a list of conditions (all must hold). */
export function parseFilters(searchParams) {
  const conds = [];
  for (const [key, value] of searchParams) {
    if (RESERVED.has(key)) continue;
    const logic = /^(not\.)?(and|or)$/.exec(key);
    if (logic) {
      if (!/^\(.*\)$/s.test(value)) throw parseFail(`${key}=${value}`, 'logic filters need parentheses');
      conds.push(parseGroup(logic[2], value.slice(1, -1), Boolean(logic[1]), `${key}=${value}`));
    } else {
      conds.push(parseOperation(key, value));
    }
  }
  return conds;
}

/** The type of a column, or a 400 naming the unknown column. */
export function columnType(table, column) {
  const type = Object.hasOwn(TABLES[table].columns, column) ? TABLES[table].columns[column] : undefined;
  if (!type) throw pgError(400, '42703', `column ${table}.${column} does not exist`);
  return type;
}

/** A filter value as stored for a column of `type`; a value that does not fit gives a 400. */
export function coerceValue(type, value) {
  if (type === 'number') {
    const n = Number(value);
    if (String(value).trim() === '' || !Number.isFinite(n))
      throw pgError(400, '22P02', `invalid input syntax for type numeric: "${value}"`);
    return n;
  }
  if (type === 'time') {
    const t = normalizeTime(String(value));
    if (t === null) throw pgError(400, '22007', `invalid input syntax for type timestamp with time zone: "${value}"`);
    return t;
  }
  return String(value);
}

/** SQL for one condition; its parameters are appended to `params`. */
export function conditionSql(cond, table, params) {
  if (cond.kind === 'group') {
    const parts = cond.items.map((c) => conditionSql(c, table, params));
    const sql = parts.length
      ? `(${parts.join(cond.op === 'or' ? ' OR ' : ' AND ')})`
      : cond.op === 'or'
        ? '(0)'
        : '(1)';
    return cond.negate ? `NOT ${sql}` : sql;
  }
  const type = columnType(table, cond.column);
  const col = `"${cond.column}"`;
  let sql;
  if (cond.op === 'is') {
    if (cond.value !== 'null' && cond.value !== 'unknown') {
      throw pgError(
        400,
        '42804',
        `argument of IS ${cond.value.toUpperCase()} must be type boolean, not the type of ${table}.${cond.column}`,
      );
    }
    sql = `${col} IS NULL`;
  } else if (type === 'list') {
    throw pgError(
      400,
      '42883',
      `operator ${cond.op} does not apply to the list column ${table}.${cond.column}`,
      null,
      'Lists support only is.null and not.is.null here.',
    );
  } else if (cond.op === 'in') {
    sql = cond.value.length ? `${col} IN (${cond.value.map(() => '?').join(', ')})` : '0';
    params.push(...cond.value.map((v) => coerceValue(type, v)));
  } else {
    sql = `${col} ${SYMBOLS[cond.op]} ?`;
    params.push(coerceValue(type, cond.value));
  }
  return cond.negate ? `NOT (${sql})` : sql;
}

/** Reads select= into [{ column, key }] (key: the alias, or the column). */
export function parseSelect(text, table) {
  const all = Object.keys(TABLES[table].columns).map((c) => ({ column: c, key: c }));
  if (text === null || text.trim() === '' || text.trim() === '*') return all;
  const out = [];
  for (const raw of splitTop(text)) {
    const item = raw.trim();
    if (item === '*') {
      out.push(...all);
      continue;
    }
    if (/[()]/.test(item) || item.includes('::') || item.includes('->')) {
      throw pgError(
        400,
        'PGRST100',
        `failed to parse select parameter (${text})`,
        `"${item}": embedding, casts and JSON paths are not supported by the stand-in`,
      );
    }
    const colon = item.indexOf(':');
    const column = colon < 0 ? item : item.slice(colon + 1);
    columnType(table, column);
    out.push({ column, key: colon < 0 ? column : item.slice(0, colon) });
  }
  return out;
}

/** Reads order= into an ORDER BY clause (nulls placed as Postgres does by default). */
export function orderSql(text, table) {
  if (!text) return '';
  const terms = text.split(',').map((term) => {
    const [column, ...mods] = term.trim().split('.');
    columnType(table, column);
    let dir = 'ASC';
    let nulls = null;
    for (const m of mods) {
      if (m === 'asc' || m === 'desc') dir = m.toUpperCase();
      else if (m === 'nullsfirst' || m === 'nullslast') nulls = m === 'nullsfirst' ? 'FIRST' : 'LAST';
      else throw pgError(400, 'PGRST100', `failed to parse order (${text})`, `unknown modifier "${m}"`);
    }
    return `"${column}" ${dir} NULLS ${nulls || (dir === 'ASC' ? 'LAST' : 'FIRST')}`;
  });
  return ` ORDER BY ${terms.join(', ')}`;
}

/** Reads limit= or offset=: a whole number or null. */
export function countParam(searchParams, name) {
  const v = searchParams.get(name);
  if (v === null) return null;
  if (!/^\d+$/.test(v)) throw pgError(400, 'PGRST100', `failed to parse ${name} (${v})`, 'expected a whole number');
  return Number(v);
}
