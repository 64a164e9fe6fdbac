// The host's interface in the page: __HOST__.invoke(name, args) sends one IPC call and returns a
// promise of its answer. Injected before any page script, in the app's own top frame only.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quorvex;
  if (!channel || window.__HOST__) return;

  // Everything a call uses is taken now, before any page script runs: page code that replaces
  // globals or prototypes later can neither intercept calls nor see the token.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const isView = ArrayBuffer.isView;
  const bufferLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const reject = Promise.reject.bind(Promise);
  const origin = window.location.origin;
  const token = '@HOST_TOKEN@';

  const isArray = Array.isArray;
  const prototypeOf = Object.getPrototypeOf;
  const plainPrototype = Object.prototype;

  const isBuffer = (value) => {
    // Arguments are nearly always plain objects or arrays: those are known without the check
    // below, which throws (and so costs an error object) for everything but a buffer.
    if (typeof value !== 'object' || value === null || isArray(value)) return false;
    if (prototypeOf(value) === plainPrototype) return false;
    try {
      return apply(bufferLength, value, []) >= 0;
    } catch (_) {
      return false;
    }
  };

  // The message text is put together here: the token never sits in an object that page code (a
  // toJSON, a getter on a prototype) could reach while it is serialised. Its start is the same for
  // every call.
  const head = '{"token":"' + token + '","origin":' + stringify(origin) + ',"name":';
  function message(name, args, bytes) {
    const argsText = bytes || args === undefined ? undefined : stringify(args);
    return (
      head + stringify(toText(name)) + ',"args":' + (argsText === undefined ? '{}' : argsText) +
      ',"bytes":' + (bytes ? 'true' : 'false') + '}'
    );
  }

  // The answer's handlers, shared by every call.
  const settle = (reply) => {
    const answer = parse(reply);
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const fail = (error) => {
    throw toText(error && error.message ? error.message : error);
  };

  function invoke(name, args) {
    const bytes = isView(args) || isBuffer(args);
    let text;
    try {
      text = message(name, args, bytes);
    } catch (error) {
      return reject(toText(error && error.message ? error.message : error));
    }
    return apply(then, post(text), [settle, fail]);
  }

  Object.defineProperty(window, '__HOST__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
