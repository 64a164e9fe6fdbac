// Scripts placed in the page before its own run: a test desktop host, and a look at the page's modules.

/** The test `__HOST__`: answers the commands the page sends at sign-in and records every call. */
export function testHost({ storageKey, computer }) {
  const calls = [];
  window.__hostCalls = calls;
  window.__HOST__ = {
    invoke(command, args) {
      calls.push({ command, args });
      switch (command) {
        case 'storage_key':
          return Promise.resolve(storageKey);
        case 'this_computer':
          return Promise.resolve(computer);
        case 'dialog.message':
          return Promise.resolve(args.ok_label);
        case 'set_open_count':
          return Promise.resolve(null);
        default:
          return Promise.reject(`Command ${command} not found`);
      }
    },
  };
}

/**
 * Wraps the bundle's module definitions so that, once a module has run, its exports are kept when they
 * are one of the page modules the tests drive: the live module, the backend client, the appearance and
 * the alerts model.
 */
export function captureModules() {
  const found = {};
  window.__modules = found;
  const keep = (exports) => {
    if (!exports || typeof exports !== 'object') return;
    try {
      if (!found.live && typeof exports.subscribeLive === 'function' && typeof exports.isLiveUp === 'function')
        found.live = exports;
      if (!found.backend && exports.supabase && typeof exports.setWriteListener === 'function') found.backend = exports;
      if (!found.appearance && typeof exports.setAppearance === 'function') found.appearance = exports;
      if (!found.alerts && typeof exports.loadAlerts === 'function' && typeof exports.cachedAlert === 'function')
        found.alerts = exports;
    } catch {
      // A module whose getters fail is none of these.
    }
  };
  let define;
  Object.defineProperty(window, '__d', {
    configurable: true,
    get: () => define,
    set(original) {
      define = function (factory, id, deps) {
        return original.call(
          this,
          function (g, r, i, a, m) {
            const out = factory.apply(this, arguments);
            keep(m.exports);
            return out;
          },
          id,
          deps,
        );
      };
    },
  });
}
