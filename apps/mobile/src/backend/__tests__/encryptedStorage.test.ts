// The session at rest: sealed under the host's key, upgraded from clear text, dropped when tampered
// with, and kept in memory only while no key can be had, without touching what is stored.
import { createSealedStorage, KEY_WAIT_MS, SEALED_PREFIX, type SealedStorageDeps } from '../encryptedStorage';

const NAME = 'sb-127-auth-token';
const SESSION = JSON.stringify({ access_token: 'eyJ.secret.token', refresh_token: 'r1', user: { id: 'u1' } });
const KEY_A = Buffer.alloc(32, 7).toString('base64');
const KEY_B = Buffer.alloc(32, 9).toString('base64');

function memoryStore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  };
}

function sealed(key: string | (() => Promise<string>), store = memoryStore()) {
  const warnings: string[] = [];
  const deps: SealedStorageDeps = {
    loadKey: typeof key === 'string' ? () => Promise.resolve(key) : key,
    store,
    subtle: globalThis.crypto.subtle,
    randomBytes: (n) => globalThis.crypto.getRandomValues(new Uint8Array(n)),
    warn: (message) => void warnings.push(message),
  };
  return { storage: createSealedStorage(deps), store, warnings };
}

describe('encryptedStorage', () => {
  it('stores a sealed value that reads back as written and never holds the token in the clear', async () => {
    const { storage, store } = sealed(KEY_A);
    await storage.setItem(NAME, SESSION);
    const raw = store.data.get(NAME)!;
    expect(raw.startsWith(SEALED_PREFIX)).toBe(true);
    expect(raw).not.toContain('access_token');
    expect(raw).not.toContain('eyJ.secret.token');
    expect(await storage.getItem(NAME)).toBe(SESSION);
    // A fresh page load with the same key reads it too.
    expect(await sealed(KEY_A, store).storage.getItem(NAME)).toBe(SESSION);
  });

  it('uses a new IV for every write', async () => {
    const { storage, store } = sealed(KEY_A);
    await storage.setItem(NAME, SESSION);
    const first = store.data.get(NAME);
    await storage.setItem(NAME, SESSION);
    expect(store.data.get(NAME)).not.toBe(first);
  });

  it('reads a value stored in the clear by an earlier version once and seals it in place', async () => {
    const store = memoryStore({ [NAME]: SESSION });
    const { storage } = sealed(KEY_A, store);
    expect(await storage.getItem(NAME)).toBe(SESSION);
    expect(store.data.get(NAME)!.startsWith(SEALED_PREFIX)).toBe(true);
    expect(await sealed(KEY_A, store).storage.getItem(NAME)).toBe(SESSION);
  });

  const flipLastByte = (v: string) => {
    const bytes = Buffer.from(v.slice(SEALED_PREFIX.length), 'base64');
    bytes[bytes.length - 1] ^= 1;
    return SEALED_PREFIX + bytes.toString('base64');
  };
  it.each([
    ['a flipped byte', flipLastByte, KEY_A],
    ['a value too short to hold an IV and tag', () => `${SEALED_PREFIX}AAAA`, KEY_A],
    ['text that is not base64', () => `${SEALED_PREFIX}%%%`, KEY_A],
    ['a value sealed under another key', (v: string) => v, KEY_B],
  ])('treats %s as absent and removes it', async (_name, tamper, readKey) => {
    const writer = sealed(KEY_A);
    await writer.storage.setItem(NAME, SESSION);
    const store = memoryStore({ [NAME]: tamper(writer.store.data.get(NAME)!) });
    const { storage, warnings } = sealed(readKey, store);
    expect(await storage.getItem(NAME)).toBeNull();
    expect(store.data.has(NAME)).toBe(false);
    expect(warnings).toEqual(['Stored session could not be read; it was removed.']);
  });

  it('does not open a value copied under another storage name', async () => {
    const { storage, store } = sealed(KEY_A);
    await storage.setItem(NAME, SESSION);
    store.data.set('sb-other-auth-token', store.data.get(NAME)!);
    expect(await storage.getItem('sb-other-auth-token')).toBeNull();
  });

  it('removes the stored value', async () => {
    const { storage, store } = sealed(KEY_A);
    await storage.setItem(NAME, SESSION);
    await storage.removeItem(NAME);
    expect(store.data.has(NAME)).toBe(false);
    expect(await storage.getItem(NAME)).toBeNull();
  });

  it.each([
    ['the host refuses', () => Promise.reject('not in the desktop app')],
    ['the key is not 32 bytes', () => Promise.resolve(Buffer.alloc(16).toString('base64'))],
    ['the key is not base64', () => Promise.resolve('not base64!')],
  ])('keeps the session in memory only when %s, and leaves the stored one alone', async (_name, loadKey) => {
    const writer = sealed(KEY_A);
    await writer.storage.setItem(NAME, 'older session');
    const earlier = writer.store.data.get(NAME)!;
    const store = memoryStore({ [NAME]: earlier });
    const { storage, warnings } = sealed(loadKey, store);
    // The sealed value of another load is neither read nor destroyed by a key failure.
    expect(await storage.getItem(NAME)).toBeNull();
    await storage.setItem(NAME, SESSION);
    expect(await storage.getItem(NAME)).toBe(SESSION);
    expect(storage.keyInHand()).toBe(false);
    // Nothing is written in the clear, and the stored sign-in is there for when the key comes back.
    expect([...store.data.values()].join()).not.toContain('access_token');
    expect(store.data.get(NAME)).toBe(earlier);
    expect(warnings[0]).toBe('Session kept in memory only:');
    expect(storage.inMemory(NAME)).toBe(true);
    // Its sign-out removes the one in memory; the stored one belongs to another sign-in.
    await storage.removeItem(NAME);
    expect(await storage.getItem(NAME)).toBeNull();
    expect(storage.inMemory(NAME)).toBe(false);
    expect(store.data.get(NAME)).toBe(earlier);
    // Removed on purpose, it goes.
    await storage.dropStored(NAME);
    expect(store.data.has(NAME)).toBe(false);
  });

  it('asks for the key once while it has it, and again after a refusal', async () => {
    const writer = sealed(KEY_A);
    await writer.storage.setItem(NAME, SESSION);
    const loadKey = jest
      .fn<Promise<string>, []>()
      .mockRejectedValueOnce('the keyring is busy')
      .mockResolvedValue(KEY_A);
    const { storage } = sealed(loadKey, writer.store);
    // Refused at the first read: nothing read, nothing removed; given at the next.
    expect(await storage.getItem(NAME)).toBeNull();
    expect(await storage.getItem(NAME)).toBe(SESSION);
    expect(storage.keyInHand()).toBe(true);
    await storage.setItem(NAME, SESSION);
    await storage.removeItem(NAME);
    expect(loadKey).toHaveBeenCalledTimes(2);
  });

  describe('a key that does not come', () => {
    beforeEach(() => jest.useFakeTimers());
    afterEach(() => jest.useRealTimers());

    it('is waited for once; a session written meanwhile lives in memory until removed, then the stored one is read', async () => {
      const writer = sealed(KEY_A);
      await writer.storage.setItem(NAME, 'stored session');
      const earlier = writer.store.data.get(NAME)!;
      let give: (key: string) => void = () => {};
      const { storage, store, warnings } = sealed(() => new Promise((r) => (give = r)), writer.store);
      const late = jest.fn();
      storage.onKeyLate(late);

      const first = storage.getItem(NAME);
      await jest.advanceTimersByTimeAsync(KEY_WAIT_MS - 1);
      let answered = false;
      void first.then(() => (answered = true));
      await Promise.resolve();
      expect(answered).toBe(false);
      await jest.advanceTimersByTimeAsync(1);
      expect(await first).toBeNull();
      expect(warnings).toEqual(['Session kept in memory only:']);
      // Later operations do not wait again while the same ask is under way.
      await storage.setItem(NAME, 'memory session');
      expect(await storage.getItem(NAME)).toBe('memory session');
      expect(store.data.get(NAME)).toBe(earlier);

      // The key comes: the session in memory stays there, and never replaces the one stored.
      jest.useRealTimers();
      give(KEY_A);
      for (let i = 0; i < 100 && !storage.keyInHand(); i++) await new Promise((r) => setTimeout(r, 1));
      expect(storage.keyInHand()).toBe(true);
      expect(late).toHaveBeenCalledTimes(1);
      expect(await storage.getItem(NAME)).toBe('memory session');
      await storage.setItem(NAME, SESSION);
      expect(store.data.get(NAME)).toBe(earlier);
      // Once it is signed out, the stored session is read, and a new one is sealed.
      await storage.removeItem(NAME);
      expect(await storage.getItem(NAME)).toBe('stored session');
      await storage.setItem(NAME, SESSION);
      expect(await sealed(KEY_A, store).storage.getItem(NAME)).toBe(SESSION);
    });
  });

  it('keeps the order of writes and removals that overlap', async () => {
    const { storage, store } = sealed(KEY_A);
    void storage.setItem(NAME, 'first');
    void storage.setItem(NAME, SESSION);
    const removed = storage.removeItem(NAME);
    const last = storage.setItem(NAME, 'last');
    await Promise.all([removed, last]);
    expect(await storage.getItem(NAME)).toBe('last');
    expect(store.data.size).toBe(1);
  });
});
