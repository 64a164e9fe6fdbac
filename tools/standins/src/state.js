// The state folder and the files kept in it hold sign-in secrets (the token secret, one-time codes,
// refresh tokens), so they are owner-only, and nothing another account prepared is used.
import {
  closeSync,
  constants,
  fchmodSync,
  fstatSync,
  mkdirSync,
  openSync,
  readFileSync,
  statSync,
  writeSync,
} from 'node:fs';

const NOFOLLOW = constants.O_NOFOLLOW ?? 0;

/** Why a file or folder with `stats` is unfit for this user's state, or null (no owners on Windows). */
export function ownerOnlyProblem(stats, uid = process.getuid?.()) {
  if (uid === undefined) return null;
  if (stats.uid !== uid) return `belongs to another user (uid ${stats.uid})`;
  if (stats.mode & 0o077) return `is open to other users (mode ${(stats.mode & 0o777).toString(8).padStart(3, '0')})`;
  return null;
}

function refuse(path, what, problem, remedy) {
  throw new Error(`${path}: the ${what} ${problem}; ${remedy}`);
}

/** Creates the folder owner-only, or checks that the existing one is this user's alone. */
export function prepareStateDir(dir) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const stats = statSync(dir);
  if (!stats.isDirectory()) refuse(dir, 'state folder', 'is not a folder', 'choose another');
  const problem = ownerOnlyProblem(stats);
  if (problem) refuse(dir, 'state folder', problem, 'make it yours with mode 700 or choose another');
}

/** The secret kept in `file`: made with `make` when there is none, refused when others could have set or read it. */
export function keptSecret(file, make) {
  try {
    const fd = openSync(file, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | NOFOLLOW, 0o600);
    try {
      writeSync(fd, make());
    } finally {
      closeSync(fd);
    }
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
  }
  const fd = openSync(file, constants.O_RDONLY | NOFOLLOW);
  try {
    const stats = fstatSync(fd);
    if (!stats.isFile()) refuse(file, 'secret file', 'is not a file', 'remove it');
    const problem = ownerOnlyProblem(stats);
    if (problem) refuse(file, 'secret file', problem, 'remove it');
    const secret = readFileSync(fd, 'utf8').trim();
    if (!secret) refuse(file, 'secret file', 'is empty', 'remove it');
    return secret;
  } finally {
    closeSync(fd);
  }
}

/** Creates the database file owner-only before the database opens it (its journal files take its mode). */
export function prepareDatabaseFile(file) {
  const fd = openSync(file, constants.O_RDWR | constants.O_CREAT | NOFOLLOW, 0o600);
  try {
    const stats = fstatSync(fd);
    if (!stats.isFile()) refuse(file, 'database', 'is not a file', 'choose another');
    const uid = process.getuid?.();
    if (uid !== undefined && stats.uid !== uid)
      refuse(file, 'database', `belongs to another user (uid ${stats.uid})`, 'choose another');
    if (uid !== undefined && stats.mode & 0o077) fchmodSync(fd, 0o600);
  } finally {
    closeSync(fd);
  }
}
