// jsdom lacks two browser interfaces that the page's libraries use at import or mount time:
// matchMedia (react-native-web's appearance, reanimated) and ResizeObserver (the router's web stack).
if (typeof window !== 'undefined') {
  if (typeof window.matchMedia !== 'function') {
    Object.defineProperty(window, 'matchMedia', {
      writable: true,
      configurable: true,
      value: (query: string): MediaQueryList => ({
        matches: false,
        media: query,
        onchange: null,
        addListener: () => {},
        removeListener: () => {},
        addEventListener: () => {},
        removeEventListener: () => {},
        dispatchEvent: () => false,
      }),
    });
  }
  if (typeof window.ResizeObserver !== 'function') {
    window.ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    };
  }
}

// jsdom has neither WebCrypto's subtle interface nor the text codecs, and the stored session is sealed
// with both; Node's own implementations stand in.
{
  const { webcrypto } = require('node:crypto') as typeof import('node:crypto');
  const { TextEncoder: NodeTextEncoder, TextDecoder: NodeTextDecoder } =
    require('node:util') as typeof import('node:util');
  const g = globalThis as Record<string, unknown>;
  if (typeof g.TextEncoder !== 'function') g.TextEncoder = NodeTextEncoder;
  if (typeof g.TextDecoder !== 'function') g.TextDecoder = NodeTextDecoder;
  if (!globalThis.crypto) g.crypto = webcrypto;
  else if (!globalThis.crypto.subtle) {
    Object.defineProperty(globalThis.crypto, 'subtle', { configurable: true, value: webcrypto.subtle });
  }
}
