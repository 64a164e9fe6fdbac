// Where the backend client keeps its session: local storage, each value sealed with AES-GCM under the
// per-user key the desktop host keeps in the system's secret store. The tokens in it are bearer
// secrets, so they are never written in the clear.
import { inDesktopApp, storageKey } from '@/host';

/** The stored form: this prefix, then base64 of the 12-byte IV followed by the ciphertext and tag. */
export const SEALED_PREFIX = 'v1:';
const IV_BYTES = 12;
const TAG_BYTES = 16;

/** How long an operation waits for the storage key before it goes on in memory (a keyring may never answer). */
export const KEY_WAIT_MS = 5000;

export interface SessionStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface SealedStorage extends SessionStorage {
  /** Whether the key is in hand, so that values are kept sealed on disk rather than in memory. */
  keyInHand(): boolean;
  /** Whether `name` is held in memory: written while the key was missing, it stays there until removed. */
  inMemory(name: string): boolean;
  /** Removes what is stored on disk under `name`, leaving a value held in memory. */
  dropStored(name: string): Promise<void>;
  /** Whether a stored value was found unreadable (sealed under another key) and removed. */
  droppedUnreadable(): boolean;
  /** Calls `listener` when the key comes after an operation stopped waiting for it; answers a function that stops it. */
  onKeyLate(listener: () => void): () => void;
}

export interface SealedStorageDeps {
  /** Base64 of the 32-byte key; a rejection or a wrong length means no key. */
  loadKey: () => Promise<string>;
  store: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
  subtle: SubtleCrypto | undefined;
  randomBytes: (n: number) => Uint8Array<ArrayBuffer>;
  warn: (message: string, detail?: unknown) => void;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}

/** Null when the text is not base64. */
function fromBase64(text: string): Uint8Array<ArrayBuffer> | null {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/**
 * Builds the adapter. Without a usable key (no host, the host refused, a malformed key, no WebCrypto, or no
 * answer within `KEY_WAIT_MS`) values live in memory only, and what is stored is left as it is; the key is
 * asked for again by the next operation. A value written in memory stays there until it is removed, also
 * once the key is had: it belongs to a sign-in made without the key, and must neither replace nor remove the
 * one stored, which is read again once it is gone.
 */
export function createSealedStorage(deps: SealedStorageDeps): SealedStorage {
  const memory = new Map<string, string>();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let key: CryptoKey | null = null;
  // The ask under way, and whether an operation has already given up waiting for it.
  let asking: Promise<CryptoKey | null> | null = null;
  let waitedOut = false;
  let unreadable = false;
  const lateListeners = new Set<() => void>();
  // Operations run one after another, so a slow encryption cannot land after a later write or removal.
  let queue: Promise<unknown> = Promise.resolve();

  function serial<T>(op: () => Promise<T>): Promise<T> {
    const next = queue.then(op, op);
    queue = next.catch(() => undefined);
    return next;
  }

  async function importKey(): Promise<CryptoKey | null> {
    try {
      if (!deps.subtle) throw new Error('WebCrypto is not available');
      const raw = fromBase64(await deps.loadKey());
      if (!raw || raw.length !== 32) throw new Error('the storage key is not 32 bytes of base64');
      return await deps.subtle.importKey('raw', raw, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
    } catch (error) {
      deps.warn('Session kept in memory only:', error);
      return null;
    }
  }

  // A refusal is asked again by the next operation; an ask that never answers is waited for once.
  async function cryptoKey(): Promise<CryptoKey | null> {
    if (key) return key;
    if (!asking) {
      waitedOut = false;
      const made = importKey().then((got) => {
        if (asking === made) asking = null;
        key = got;
        if (got && waitedOut) for (const listener of [...lateListeners]) listener();
        return got;
      });
      asking = made;
    }
    if (waitedOut) return null;
    const ask = asking;
    const got = await new Promise<CryptoKey | null | 'timed out'>((done) => {
      const timer = setTimeout(() => done('timed out'), KEY_WAIT_MS);
      void ask.then((answer) => {
        clearTimeout(timer);
        done(answer);
      });
    });
    if (got !== 'timed out') return got;
    waitedOut = true;
    deps.warn('Session kept in memory only:', `no storage key within ${KEY_WAIT_MS} ms`);
    return null;
  }

  // The storage key's name is bound in as associated data, so a value copied under another name fails.
  async function seal(key: CryptoKey, name: string, value: string): Promise<string> {
    const iv = deps.randomBytes(IV_BYTES);
    const sealed = await deps.subtle!.encrypt(
      { name: 'AES-GCM', iv, additionalData: encoder.encode(name) },
      key,
      encoder.encode(value),
    );
    const out = new Uint8Array(IV_BYTES + sealed.byteLength);
    out.set(iv, 0);
    out.set(new Uint8Array(sealed), IV_BYTES);
    return SEALED_PREFIX + toBase64(out);
  }

  /** The plain text, or null when the value is malformed, tampered with or sealed under another key. */
  async function open(key: CryptoKey, name: string, stored: string): Promise<string | null> {
    const bytes = fromBase64(stored.slice(SEALED_PREFIX.length));
    if (!bytes || bytes.length < IV_BYTES + TAG_BYTES) return null;
    try {
      const plain = await deps.subtle!.decrypt(
        { name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES), additionalData: encoder.encode(name) },
        key,
        bytes.subarray(IV_BYTES),
      );
      return decoder.decode(plain);
    } catch {
      return null;
    }
  }

  function read(name: string): string | null {
    try {
      return deps.store?.getItem(name) ?? null;
    } catch {
      return null;
    }
  }
  function write(name: string, value: string): void {
    try {
      deps.store?.setItem(name, value);
    } catch (error) {
      deps.warn('Session not stored:', error);
    }
  }
  function remove(name: string): void {
    try {
      deps.store?.removeItem(name);
    } catch {
      // Nothing stored that could be removed.
    }
  }

  return {
    getItem: (name) =>
      serial(async () => {
        const sealWith = await cryptoKey();
        // A value kept in memory is newer than the one stored.
        const kept = memory.get(name);
        if (kept !== undefined || !sealWith) return kept ?? null;
        const stored = read(name);
        if (stored === null) return null;
        if (!stored.startsWith(SEALED_PREFIX)) {
          // Written in the clear by an earlier version: keep the user signed in and seal it now.
          write(name, await seal(sealWith, name, stored));
          return stored;
        }
        const plain = await open(sealWith, name, stored);
        if (plain === null) {
          deps.warn('Stored session could not be read; it was removed.');
          unreadable = true;
          remove(name);
        }
        return plain;
      }),
    setItem: (name, value) =>
      serial(async () => {
        const sealWith = await cryptoKey();
        if (!sealWith || memory.has(name)) {
          // The stored value stays: the key may come back, and with it the sign-in stored under it.
          memory.set(name, value);
          return;
        }
        write(name, await seal(sealWith, name, value));
        memory.delete(name);
      }),
    removeItem: (name) =>
      serial(async () => {
        if (!memory.delete(name)) remove(name);
      }),
    keyInHand: () => key !== null,
    inMemory: (name) => memory.has(name),
    dropStored: (name) => serial(async () => remove(name)),
    droppedUnreadable: () => unreadable,
    onKeyLate(listener) {
      lateListeners.add(listener);
      return () => lateListeners.delete(listener);
    },
  };
}

function localStore(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const encryptedStorage: SealedStorage = createSealedStorage({
  loadKey: storageKey,
  store: localStore(),
  subtle: globalThis.crypto?.subtle,
  randomBytes: (n) => globalThis.crypto.getRandomValues(new Uint8Array(n)),
  // Outside the desktop host (a plain browser, tests) there is no key to be had, and nothing to report.
  warn: (message, detail) => {
    if (!inDesktopApp) return;
    if (detail === undefined) console.warn(message);
    else console.warn(message, detail);
  },
});
