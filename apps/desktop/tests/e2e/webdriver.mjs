// A small client of WebKitWebDriver's HTTP interface for run_case.sh: one command per call, its
// answer printed on standard output; any failure goes to standard error with exit code 1.
// Usage: webdriver.mjs <driver url> <command> [arguments]
//   new <program> [argument...]          a session whose browser is the program; prints the session id
//   run <session> <script>               runs a function body in the page (it may await); prints its value
//   wait <session> <seconds> <script>    runs it until the value is truthy; prints the value
//   type <session> <selector> <text>     types into the first element that matches (waits up to 20 s for it)
//   click <session> <selector>           clicks it (waits likewise)
//   delete <session>
// A selector is CSS, or XPath when it begins with "/" or "(".
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const [driver, command, ...rest] = process.argv.slice(2);

async function call(method, path, body) {
  const response = await fetch(`${driver}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60_000),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error} ${answer.value?.message ?? ''}`.trim());
  return answer.value;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Runs `attempt` until it answers a truthy value or the time is up (then fails with `what`). */
async function poll(seconds, what, attempt) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    try {
      const value = await attempt();
      if (value) return value;
      last = `last value ${JSON.stringify(value)}`;
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > deadline) throw new Error(`${what} within ${seconds} s (${last})`);
    await sleep(100);
  }
}

const run = (session, script) => call('POST', `/session/${session}/execute/sync`, { script, args: [] });

const element = (session, selector) =>
  poll(20, `no element ${selector}`, async () => {
    const using = /^[/(]/.test(selector) ? 'xpath' : 'css selector';
    return (await call('POST', `/session/${session}/element`, { using, value: selector }))[ELEMENT];
  });

const print = (value) => console.log(typeof value === 'string' ? value : JSON.stringify(value));

const commands = {
  async new(program, ...args) {
    const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args } } };
    const { sessionId } = await call('POST', '/session', { capabilities });
    print(sessionId);
  },
  run: async (session, script) => print(await run(session, script)),
  wait: async (session, seconds, script) =>
    print(await poll(Number(seconds), `no truthy value from ${JSON.stringify(script)}`, () => run(session, script))),
  async type(session, css, text) {
    await call('POST', `/session/${session}/element/${await element(session, css)}/value`, { text });
  },
  async click(session, css) {
    await call('POST', `/session/${session}/element/${await element(session, css)}/click`, {});
  },
  delete: (session) => call('DELETE', `/session/${session}`),
};

if (!commands[command]) {
  console.error(`unknown command ${command}; see the usage at the top of ${process.argv[1]}`);
  process.exit(2);
}
try {
  await commands[command](...rest);
} catch (error) {
  console.error(error.message);
  process.exit(1);
}
