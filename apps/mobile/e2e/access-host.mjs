// A test desktop host for the settings screens: besides the commands of sign-in it keeps a companion
// configuration that `computer_access`, `remote_prompts` and `set_run_as_admin` read and change, and it
// answers every dialog with its confirming button unless `window.__decline` is set. With `window.__holdAccess`
// set, the next `computer_access` call is held until `window.__releaseAccess()`.
export function accessHost({ storageKey, platform, access }) {
  const calls = [];
  window.__hostCalls = calls;
  window.__access = {
    platform,
    remote_prompts: false,
    remote_folders: [],
    accessibility: false,
    screen_recording: null,
    can_run_as_admin: true,
    run_as_admin: false,
    error: null,
    ...access,
  };
  window.__pickFolder = '/home/sam/code/picked';
  const computer = { name: 'E2E-PC', os: platform, app_version: '0.2.39', machine_key: 'c0'.repeat(32) };
  const answer = (value) => Promise.resolve(value);
  window.__HOST__ = {
    invoke(command, args) {
      calls.push({ command, args });
      const a = window.__access;
      switch (command) {
        case 'storage_key':
          return answer(storageKey);
        case 'this_computer':
          return answer(computer);
        case 'set_open_count':
          return answer(null);
        case 'dialog.message':
          return answer(window.__decline ? 'Cancel' : args.ok_label);
        case 'opener.open_url':
          return answer(null);
        case 'computer_access': {
          if (window.__accessFailure) return Promise.reject(window.__accessFailure);
          const record = JSON.parse(JSON.stringify(a));
          if (!window.__holdAccess) return answer(record);
          // Held: the record as it was when asked, handed over by `__releaseAccess()`.
          window.__holdAccess = false;
          return new Promise((resolve) => (window.__releaseAccess = () => resolve(record)));
        }
        case 'set_run_as_admin':
          a.run_as_admin = args.on;
          return answer('ok');
        case 'open_privacy_settings':
          return Promise.reject('only on macOS');
        case 'remote_prompts':
          if (args.action === 'on') a.remote_prompts = true;
          else if (args.action === 'off') a.remote_prompts = false;
          else if (args.action === 'add') a.remote_folders = [...a.remote_folders, window.__pickFolder];
          else if (args.action === 'remove') a.remote_folders = a.remote_folders.filter((f) => f !== args.folder);
          return answer(window.__promptsAnswer ?? '');
        default:
          return Promise.reject(`Command ${command} not found`);
      }
    },
  };
}
