// The remote procedures (/rest/v1/rpc/<name>): parameter matching and types as the REST interface
// does them, then the procedure itself.
import { pgError } from './query.js';
import { ACCOUNT_PROCEDURES } from './procedures.js';
import { CHECKLIST_PROCEDURES } from './checklist.js';

export const PROCEDURES = { ...ACCOUNT_PROCEDURES, ...CHECKLIST_PROCEDURES };

/** An argument in its parameter's type: text, bool or list (of texts); null passes. */
function coerceArg(name, type, value) {
  if (value === undefined || value === null) return null;
  const bad = (what) =>
    pgError(400, '22P02', `invalid input syntax for type ${what}: ${JSON.stringify(value)}`, `parameter ${name}`);
  if (type === 'bool') {
    if (typeof value === 'boolean') return value;
    if (value === 'true' || value === 'false') return value === 'true';
    throw bad('boolean');
  }
  if (type === 'list') {
    if (!Array.isArray(value) || value.some((v) => typeof v !== 'string' && typeof v !== 'number')) throw bad('text[]');
    return value.map(String);
  }
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  throw bad('text');
}

/**
 * Calls procedure `name` with the JSON object `args` for ctx { store, user, session, req }.
 * Answers the procedure's result (undefined for none).
 */
export function callProcedure(ctx, name, args) {
  const signature = (keys) => `public.${name}(${keys.join(', ')})`;
  const proc = Object.hasOwn(PROCEDURES, name) ? PROCEDURES[name] : null;
  if (args === undefined) args = {};
  if (!args || typeof args !== 'object' || Array.isArray(args))
    throw pgError(400, 'PGRST102', 'A procedure call needs one JSON object of named parameters');
  const given = Object.keys(args).sort();
  if (!proc) {
    throw pgError(
      404,
      'PGRST202',
      `Could not find the function ${signature(given)} in the schema cache`,
      null,
      'The stand-in has no procedure of that name.',
    );
  }
  const names = Object.keys(proc.params);
  const required = names.filter((n) => !proc.params[n].endsWith('?'));
  if (given.some((k) => !names.includes(k)) || required.some((k) => !given.includes(k))) {
    throw pgError(
      404,
      'PGRST202',
      `Could not find the function ${signature(given)} in the schema cache`,
      null,
      `Perhaps you meant to call the function ${signature(names)}`,
    );
  }
  const typed = {};
  for (const n of names) typed[n] = coerceArg(n, proc.params[n].replace('?', ''), args[n]);
  return proc.run(ctx, typed);
}
