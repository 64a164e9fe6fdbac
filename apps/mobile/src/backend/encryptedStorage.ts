// Where the backend client keeps its session: local storage, each value sealed with AES-GCM under the
// per-user key the desktop host keeps in the system's secret store. The tokens in it are bearer
// secrets, so they are never written in the clear.
import { inDesktopApp, storageKey } from '@/host';

/** The stored form: this prefix, then base64 of the 12-byte IV followed by the ciphertext and tag. */
export const SEALED_PREFIX = 'v1:';
const IV_BYTES = 12;
const TAG_BYTES = 16;

export interface SessionStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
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
 * Builds the adapter. Without a usable key (no host, the host refused, a malformed key, no WebCrypto)
 * values live in memory only for this page load, and local storage is only ever cleared.
 */
export function createSealedStorage(deps: SealedStorageDeps): SessionStorage {
  const memory = new Map<string, string>();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let keyAnswer: Promise<CryptoKey | null> | null = null;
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

  const cryptoKey = () => (keyAnswer ??= importKey());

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
        const key = await cryptoKey();
        if (!key) return memory.get(name) ?? null;
        const stored = read(name);
        if (stored === null) return null;
        if (!stored.startsWith(SEALED_PREFIX)) {
          // Written in the clear by an earlier version: keep the user signed in and seal it now.
          write(name, await seal(key, name, stored));
          return stored;
        }
        const plain = await open(key, name, stored);
        if (plain === null) {
          deps.warn('Stored session could not be read; it was removed.');
          remove(name);
        }
        return plain;
      }),
    setItem: (name, value) =>
      serial(async () => {
        const key = await cryptoKey();
        if (!key) {
          memory.set(name, value);
          // Whatever is stored is older than this value and must not come back on the next load.
          remove(name);
          return;
        }
        write(name, await seal(key, name, value));
      }),
    removeItem: (name) =>
      serial(async () => {
        memory.delete(name);
        remove(name);
      }),
  };
}

function localStore(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const encryptedStorage: SessionStorage = createSealedStorage({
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
