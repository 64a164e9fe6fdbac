// The body that ipc_bench.mjs runs in the page, after a line that sets CONFIG: waits until the
// page is hidden or visible as asked, then makes CONFIG.warmup and then CONFIG.calls calls one after
// another, either through __HOST__.invoke or straight through the bare window's message handler
// with a message text of the same size. The page's clock counts whole milliseconds, so it gives
// only the total; the answer times come from the process (ipc_reply_clock.cpp).
const want = CONFIG.visible ? 'visible' : 'hidden';
const deadline = Date.now() + 15000;
while (document.visibilityState !== want) {
  if (Date.now() > deadline) return JSON.stringify({ error: `the page stayed ${document.visibilityState}` });
  await new Promise((done) => setTimeout(done, 20));
}
await new Promise((done) => setTimeout(done, 200));
let call;
if (CONFIG.bare) {
  const handler = window.webkit.messageHandlers.bare;
  const text =
    '{"token":"' + '0'.repeat(32) + '","origin":' + JSON.stringify(location.origin) + ',"name":' +
    JSON.stringify(CONFIG.name) + ',"args":' + JSON.stringify(CONFIG.args) + ',"bytes":false}';
  call = () => handler.postMessage(text);
} else {
  const host = window.__HOST__;
  call = () => host.invoke(CONFIG.name, CONFIG.args);
}
let first;
try {
  first = 'resolved ' + JSON.stringify(await call());
} catch (error) {
  first = 'rejected ' + error;
}
for (let i = 1; i < CONFIG.warmup; i++) {
  try {
    await call();
  } catch (_) {}
}
const start = performance.now();
for (let i = 0; i < CONFIG.calls; i++) {
  try {
    await call();
  } catch (_) {}
}
const total = performance.now() - start;
return JSON.stringify({ first, total, visibility: document.visibilityState });
