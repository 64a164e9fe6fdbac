// The body that ipc_bench.mjs runs in the page, after a line that sets CONFIG: waits until the
// page is hidden or visible as asked, then makes CONFIG.warmup and then CONFIG.calls calls of every
// kind in CONFIG.cycle one after another, the kinds taking turns in blocks of CONFIG.block calls, so
// that the kinds measured together see the same machine. The page's clock counts whole milliseconds, so it gives
// only the total; the answer times come from the process (ipc_reply_clock.cpp).
const want = CONFIG.visible ? 'visible' : 'hidden';
const deadline = Date.now() + 15000;
while (document.visibilityState !== want) {
  if (Date.now() > deadline) return JSON.stringify({ error: `the page stayed ${document.visibilityState}` });
  await new Promise((done) => setTimeout(done, 20));
}
await new Promise((done) => setTimeout(done, 200));
// CONFIG.cycle lists the calls made in turn: {bare, reject, name, args} each, where bare calls go
// straight to the bare handler with a message text of the size __HOST__ would send, and a bare call
// with reject set ends in a rejected promise, as a call the host refuses does in the page.
const calls = CONFIG.cycle.map(({ bare, reject, name, args }) => {
  if (bare) {
    const handler = window.webkit.messageHandlers.bare;
    const text =
      '{"token":"' + '0'.repeat(32) + '","origin":' + JSON.stringify(location.origin) + ',"name":' +
      JSON.stringify(name) + ',"args":' + JSON.stringify(args) + ',"bytes":false}';
    if (reject) {
      const refuse = (reply) => {
        throw reply;
      };
      return () => handler.postMessage(text).then(refuse);
    }
    return () => handler.postMessage(text);
  }
  const host = window.__HOST__;
  return () => host.invoke(name, args);
});
const first = [];
for (const call of calls) {
  try {
    first.push('resolved ' + JSON.stringify(await call()));
  } catch (error) {
    first.push('rejected ' + error);
  }
}
// Call i is of kind floor(i / CONFIG.block) % kinds.
const kinds = calls.length;
const kind = (i) => Math.floor(i / CONFIG.block) % kinds;
for (let i = kinds; i < CONFIG.warmup * kinds; i++) {
  try {
    await calls[kind(i)]();
  } catch (_) {}
}
const start = performance.now();
for (let i = 0; i < CONFIG.calls * kinds; i++) {
  try {
    await calls[kind(i)]();
  } catch (_) {}
}
const total = performance.now() - start;
return JSON.stringify({ first, total, visibility: document.visibilityState });
