// The host's interface in the page: __HOST__.invoke(name, args) sends one IPC call and returns a
// promise of its answer. Injected before any page script, in the app's own top frame only.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quorvex;
  if (!channel || window.__HOST__) return;

  // Taken now, so that page code replacing them later cannot intercept calls or answers.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isView = ArrayBuffer.isView;
  const token = '@HOST_TOKEN@';

  function invoke(name, args) {
    const bytes = args instanceof ArrayBuffer || isView(args);
    let message;
    try {
      message = stringify({
        token,
        origin: window.location.origin,
        name: String(name),
        args: bytes || args === undefined ? {} : args,
        bytes,
      });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(message).then((reply) => {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  Object.defineProperty(window, '__HOST__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
