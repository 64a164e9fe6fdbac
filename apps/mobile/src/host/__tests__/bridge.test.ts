// The bridge against a fake __HOST__: which command each wrapper sends and how it treats answers
// and rejections.

type Bridge = typeof import('../bridge');

interface Call {
  command: string;
  args?: Record<string, unknown>;
}

// Loads a fresh copy of the bridge with a host whose answers `respond` decides.
function load(respond: (call: Call) => Promise<unknown>, withHost = true) {
  const calls: Call[] = [];
  const g = globalThis as { __HOST__?: unknown };
  if (withHost) {
    g.__HOST__ = {
      invoke: (command: string, args?: Record<string, unknown>) => {
        const call = args === undefined ? { command } : { command, args };
        calls.push(call);
        return respond(call);
      },
    };
  } else {
    delete g.__HOST__;
  }
  let bridge!: Bridge;
  jest.isolateModules(() => {
    bridge = require('../bridge');
  });
  return { bridge, calls };
}

afterEach(() => {
  delete (globalThis as { __HOST__?: unknown }).__HOST__;
});

describe('desktop bridge', () => {
  it('decides inDesktopApp once, when it is loaded', () => {
    const { bridge } = load(() => Promise.resolve(null));
    delete (globalThis as { __HOST__?: unknown }).__HOST__;
    expect(bridge.inDesktopApp).toBe(true);
    expect(load(() => Promise.resolve(null), false).bridge.inDesktopApp).toBe(false);
  });

  it('asks claude_app_installed once for concurrent and later calls', async () => {
    let resolve!: (v: unknown) => void;
    const { bridge, calls } = load(() => new Promise((r) => (resolve = r)));
    const first = bridge.claudeAppInstalled();
    const second = bridge.claudeAppInstalled();
    resolve(true);
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
    await expect(bridge.claudeAppInstalled()).resolves.toBe(true);
    expect(calls).toEqual([{ command: 'claude_app_installed' }]);
  });

  it('keeps a first false or failure of claudeAppInstalled for the page life', async () => {
    const { bridge, calls } = load(() => Promise.reject('reg missing'));
    await expect(bridge.claudeAppInstalled()).resolves.toBe(false);
    await expect(bridge.claudeAppInstalled()).resolves.toBe(false);
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['true', Promise.resolve(true), true],
    ['false', Promise.resolve(false), false],
    ['null', Promise.resolve(null), false],
    ['a text', Promise.resolve('true'), false],
    ['a rejection', Promise.reject('boom'), false],
  ])('openInApp answers only an exact true (%s)', async (_name, answer, expected) => {
    answer.catch(() => undefined);
    const { bridge, calls } = load(() => answer);
    await expect(bridge.openInApp('https://example.com/s/1')).resolves.toBe(expected);
    expect(calls).toEqual([{ command: 'open_in_app', args: { url: 'https://example.com/s/1' } }]);
  });

  it('falls back to an empty computer record when this_computer fails', async () => {
    const { bridge } = load(() => Promise.reject('task 3 panicked'));
    await expect(bridge.thisComputer()).resolves.toEqual({
      name: null,
      os: '',
      app_version: '',
      machine_key: null,
    });
    const record = { app_version: '0.2.39', machine_key: 'ab'.repeat(32), name: 'DESK', os: 'windows' };
    await expect(load(() => Promise.resolve(record)).bridge.thisComputer()).resolves.toEqual(record);
  });

  it('sends folder null when setRemotePrompts has none, and answers text', async () => {
    const { bridge, calls } = load(({ args }) => Promise.resolve(args?.action === 'off' ? '' : 'added'));
    await expect(bridge.setRemotePrompts('off')).resolves.toBe('');
    await expect(bridge.setRemotePrompts('remove', 'D:\\work')).resolves.toBe('added');
    expect(calls).toEqual([
      { command: 'remote_prompts', args: { action: 'off', folder: null } },
      { command: 'remote_prompts', args: { action: 'remove', folder: 'D:\\work' } },
    ]);
  });

  it('passes rejections of the control commands on unchanged', async () => {
    const { bridge, calls } = load(({ command }) =>
      Promise.reject(
        command === 'open_privacy_settings' ? 'only on macOS' : "quorvex isn't installed on this computer",
      ),
    );
    await expect(bridge.openPrivacySettings('accessibility')).rejects.toBe('only on macOS');
    await expect(bridge.computerAccess()).rejects.toBe("quorvex isn't installed on this computer");
    await expect(bridge.setRunAsAdmin(true)).rejects.toBe("quorvex isn't installed on this computer");
    await expect(bridge.setRemotePrompts('on')).rejects.toBe("quorvex isn't installed on this computer");
    await expect(bridge.openExternal('mailto:a@b.c')).rejects.toBeDefined();
    expect(calls.map((c) => c.args)).toEqual([
      { pane: 'accessibility' },
      { request: false },
      { on: true },
      { action: 'on', folder: null },
      { url: 'mailto:a@b.c' },
    ]);
  });

  it('fails a command the host never answers once its bound has passed, but waits on the user for a dialog or the storage key', async () => {
    jest.useFakeTimers();
    try {
      const { bridge } = load(() => new Promise(() => undefined));
      const failures = [bridge.computerAccess(), bridge.setRemotePrompts('on'), bridge.setRunAsAdmin(true)].map(
        (call) =>
          call.then(
            () => 'answered',
            (failure: Error) => failure.message,
          ),
      );
      let waited = 0;
      void bridge.askNative('Remove this folder?', '/home/sam', 'Remove').then(() => waited++);
      void bridge.storageKey().catch(() => waited++);
      await jest.advanceTimersByTimeAsync(bridge.HOST_CALL_MS - 1);
      const early = await Promise.race([Promise.all(failures), Promise.resolve('waiting')]);
      await jest.advanceTimersByTimeAsync(1);
      expect({ early, late: await Promise.all(failures) }).toEqual({
        early: 'waiting',
        late: Array(3).fill('The computer did not answer within 30 s.'),
      });
      await jest.advanceTimersByTimeAsync(10 * bridge.HOST_CALL_MS);
      expect(waited).toBe(0);
    } finally {
      jest.useRealTimers();
    }
  });

  it.each([
    ['Delete', true],
    ['Ok', true],
    ['Cancel', false],
    ['', false],
  ])('askNative confirms only for the ok label or "Ok" (%s)', async (choice, expected) => {
    const { bridge, calls } = load(() => Promise.resolve(choice));
    await expect(bridge.askNative('Delete item?', 'This cannot be undone.', 'Delete')).resolves.toBe(expected);
    expect(calls[0]).toEqual({
      command: 'dialog.message',
      args: {
        title: 'Delete item?',
        message: 'This cannot be undone.',
        kind: 'warning',
        ok_label: 'Delete',
        cancel_label: 'Cancel',
      },
    });
  });

  it('never lets setOpenCount reject', async () => {
    const unhandled = jest.fn();
    process.on('unhandledRejection', unhandled);
    const { bridge, calls } = load(() => Promise.reject('Command set_open_count not found'));
    expect(bridge.setOpenCount(3)).toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(calls).toEqual([{ command: 'set_open_count', args: { count: 3 } }]);
  });

  it('opens links through the link-opening command', async () => {
    const { bridge, calls } = load(() => Promise.resolve(null));
    await expect(bridge.openExternal('https://example.com/privacy')).resolves.toBe(true);
    await expect(bridge.openLink('claude://code/abc')).resolves.toBeUndefined();
    expect(calls).toEqual([
      { command: 'opener.open_url', args: { url: 'https://example.com/privacy' } },
      { command: 'opener.open_url', args: { url: 'claude://code/abc' } },
    ]);
  });
});

describe('storage key', () => {
  it('asks the host once and shares the answer', async () => {
    const { bridge, calls } = load(() => Promise.resolve('a2V5'));
    await expect(Promise.all([bridge.storageKey(), bridge.storageKey()])).resolves.toEqual(['a2V5', 'a2V5']);
    expect(calls).toEqual([{ command: 'storage_key' }]);
  });

  it('passes a failure on and asks again next time', async () => {
    let answer: Promise<unknown> = Promise.reject('no secret store');
    const { bridge, calls } = load(() => answer);
    await expect(bridge.storageKey()).rejects.toBe('no secret store');
    answer = Promise.resolve('');
    await expect(bridge.storageKey()).rejects.toBe('the host gave no storage key');
    answer = Promise.resolve('a2V5');
    await expect(bridge.storageKey()).resolves.toBe('a2V5');
    expect(calls).toHaveLength(3);
  });
});
