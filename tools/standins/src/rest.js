// The table endpoints (/rest/v1/<table>): select, update and delete in the forms the backend client
// library sends, limited to the signed-in user's rows.
import { ALERT_TYPES } from './store.js';
import { TABLES, rowOut } from './tables.js';
import { conditionSql, countParam, orderSql, parseFilters, parseSelect, pgError, coerceValue } from './query.js';

/** The Prefer header's settings, e.g. { return: 'representation', count: 'exact' }. */
function preferOf(req) {
  const out = {};
  for (const token of String(req.headers.prefer || '').split(/[,\s]+/)) {
    const [k, v] = token.split('=');
    if (k && v) out[k] = v;
  }
  return out;
}

/** How to answer: { single, stripNulls }; an Accept the interface cannot answer gives a 406. */
function acceptOf(req) {
  const accept = String(req.headers.accept || '');
  const single = accept.includes('application/vnd.pgrst.object+json');
  if (accept && !single && !/application\/json|application\/vnd\.pgrst\.array\+json|\*\/\*/.test(accept)) {
    throw pgError(406, 'PGRST107', `None of these media types are available: ${accept}`);
  }
  return { single, stripNulls: /nulls=stripped/.test(accept) };
}

const notOne = (n) =>
  pgError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${n} rows`);

/** A value the page writes into a column, checked and in its stored form. */
function writeValue(table, column, value) {
  const bad = (message) => pgError(400, '23514', message);
  if (table === 'events' && column === 'archived_at') return value === null ? null : coerceValue('time', value);
  if (table === 'machines' && column === 'name') {
    if (typeof value !== 'string' || !value.trim() || value.trim().length > 100) {
      throw bad(
        'new row for relation "machines" violates check constraint "machines_name_check" (a name of 1 to 100 characters)',
      );
    }
    return value.trim();
  }
  if (table === 'rules' && column === 'event_types') {
    if (!Array.isArray(value) || value.some((t) => !ALERT_TYPES.includes(t))) {
      throw bad(`event_types must be a list of ${ALERT_TYPES.join(', ')}`);
    }
    return JSON.stringify(value);
  }
  throw pgError(403, '42501', `permission denied for column ${column} of table ${table}`);
}

/**
 * Handles one table request for the signed-in user. `body` is the parsed JSON body (or undefined).
 * Answers { status, body, headers }.
 */
export function handleTable(store, user, req, url, table, body) {
  if (!Object.hasOwn(TABLES, table)) {
    throw pgError(404, 'PGRST205', `Could not find the table 'public.${table}' in the schema cache`);
  }
  const spec = TABLES[table];
  const method = req.method;
  if (method === 'POST' || method === 'PUT') {
    throw pgError(
      403,
      '42501',
      `permission denied for table ${table}`,
      null,
      `Rows of ${table} are written by the backend, not by the page.`,
    );
  }
  if (!['GET', 'HEAD', 'PATCH', 'DELETE'].includes(method)) {
    throw pgError(405, 'PGRST117', `Unsupported HTTP method: ${method}`);
  }
  const selectText = url.searchParams.get('select');
  const select = parseSelect(selectText, table);
  const conds = parseFilters(url.searchParams);
  const params = [user.id];
  const where = ['"user_id" = ?', ...conds.map((c) => conditionSql(c, table, params))].join(' AND ');
  const order = orderSql(url.searchParams.get('order'), table);
  const limit = countParam(url.searchParams, 'limit');
  const offset = countParam(url.searchParams, 'offset') ?? 0;
  const { single, stripNulls } = acceptOf(req);
  const prefer = preferOf(req);
  const db = store.db;

  const shape = (rows) =>
    rows.map((r) => {
      const full = rowOut(table, r);
      const out = {};
      for (const { column, key } of select) if (!(stripNulls && full[column] === null)) out[key] = full[column];
      return out;
    });
  const contentType = single ? 'application/vnd.pgrst.object+json; charset=utf-8' : 'application/json; charset=utf-8';

  if (method === 'GET' || method === 'HEAD') {
    const rows = db
      .prepare(`SELECT * FROM "${table}" WHERE ${where}${order} LIMIT ? OFFSET ?`)
      .all(...params, limit ?? -1, offset);
    const total = prefer.count
      ? db.prepare(`SELECT COUNT(*) AS n FROM "${table}" WHERE ${where}`).get(...params).n
      : '*';
    if (single && rows.length !== 1) throw notOne(rows.length);
    const range = rows.length ? `${offset}-${offset + rows.length - 1}/${total}` : `*/${total}`;
    const data = shape(rows);
    return {
      status: 200,
      body: single ? data[0] : data,
      headers: { 'Content-Range': range, 'Content-Type': contentType },
    };
  }

  if (limit !== null || url.searchParams.has('offset')) {
    throw pgError(400, 'PGRST100', `limit and offset are not supported on ${method} by the stand-in`);
  }
  if (!conds.length) throw pgError(400, '21000', `${method === 'PATCH' ? 'UPDATE' : 'DELETE'} requires a WHERE clause`);
  let statement;
  let setParams = [];
  if (method === 'PATCH') {
    if (!body || typeof body !== 'object' || Array.isArray(body))
      throw pgError(400, 'PGRST102', 'An update needs one JSON object');
    const sets = [];
    for (const [column, value] of Object.entries(body)) {
      if (!Object.hasOwn(spec.columns, column)) {
        throw pgError(400, 'PGRST204', `Could not find the '${column}' column of '${table}' in the schema cache`);
      }
      if (!spec.writable.includes(column))
        throw pgError(403, '42501', `permission denied for column ${column} of table ${table}`);
      sets.push(`"${column}" = ?`);
      setParams.push(writeValue(table, column, value));
    }
    if (table === 'rules' && sets.length) {
      sets.push('"updated_at" = ?');
      setParams.push(store.now());
    }
    statement = sets.length ? `UPDATE "${table}" SET ${sets.join(', ')} WHERE ${where} RETURNING *` : null;
  } else {
    if (!spec.deletable) throw pgError(403, '42501', `permission denied for table ${table}`);
    statement = `DELETE FROM "${table}" WHERE ${where} RETURNING *`;
  }
  const run = db.transaction(() => {
    const rows = statement ? db.prepare(statement).all(...setParams, ...params) : [];
    if (single && rows.length !== 1) throw notOne(rows.length);
    return rows;
  });
  const rows = run();
  if (prefer.return !== 'representation') {
    return {
      status: 204,
      body: undefined,
      headers: { 'Content-Range': rows.length ? `0-${rows.length - 1}/*` : '*/*' },
    };
  }
  const data = shape(rows);
  return { status: 200, body: single ? data[0] : data, headers: { 'Content-Type': contentType } };
}
