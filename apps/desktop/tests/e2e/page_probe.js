// Run inside the embedded page by quorvex_page_probe: one line per check, for run_case.sh to compare.
const out = [];
const call = async (name, args) => {
  try {
    out.push(`${name} resolved ${JSON.stringify(await __HOST__.invoke(name, args))}`);
  } catch (error) {
    out.push(`${name} rejected ${JSON.stringify(error)}`);
  }
};
out.push(`origin ${location.origin} host ${typeof window.__HOST__}`);
await call('echo', { a: 1 });
await call('nope', {});
// Buffers and views go as raw bytes, everything else as arguments.
await call('bytes', new Uint8Array([1, 2]));
await call('bytes', new ArrayBuffer(2));
await call('bytes', { byteLength: 2 });
await call('bytes', [1]);
await call('bytes', Object.create(null));
await call('window.set_size', {});
await call('opener.open_url', { url: 'file:///etc/passwd' });
await call('tray.set_tooltip', {});
await call('autostart.is_enabled');
// A message that does not come from the host's own script speaks for its claimed origin.
try {
  const raw = await window.webkit.messageHandlers.quorvex.postMessage(
    JSON.stringify({ name: 'echo', origin: 'https://evil.example', args: {} }));
  out.push(`forged ${raw}`);
} catch (error) {
  out.push(`forged failed ${error}`);
}
const runs = Number(localStorage.getItem('quorvex.probe') || 0) + 1;
localStorage.setItem('quorvex.probe', String(runs));
out.push(`runs ${runs}`);
// Hidden pages get their timers throttled to one a second unless the host turns that off.
let ticks = 0;
const start = Date.now();
await new Promise((done) => {
  const id = setInterval(() => {
    if (++ticks === 20) {
      clearInterval(id);
      done();
    }
  }, 50);
});
out.push(`visibility ${document.visibilityState} ticks-fast ${Date.now() - start < 10000}`);
return out.join('\n');
