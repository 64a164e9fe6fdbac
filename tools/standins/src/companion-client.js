// A computer as the companion program would act: connects to a user, reports alerts, writes
// checklist items, takes prompts. Talks HTTP to the backend stand-in's /companion/v1 interface.

async function call(backendUrl, method, path, body, token) {
  const res = await fetch(`${backendUrl}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const data = text ? JSON.parse(text) : null;
  if (!res.ok) {
    const error = new Error(
      `${method} ${path}: ${res.status} ${data?.error ? `${data.error}: ` : ''}${data?.message || text}`,
    );
    error.status = res.status;
    error.body = data;
    throw error;
  }
  return { status: res.status, data };
}

/** One connected computer: its machine token and the calls it makes. */
export class Companion {
  constructor(backendUrl, token, machine = null) {
    this.backendUrl = backendUrl.replace(/\/+$/, '');
    this.token = token;
    this.machine = machine;
  }

  /** Connects with a pairing code, as the install command with a code does. */
  static async pair(backendUrl, code, { name, platform = 'linux', machineKey } = {}) {
    const { data } = await call(backendUrl, 'POST', '/companion/v1/pair', {
      code,
      hostname: name,
      platform,
      machine_key: machineKey,
    });
    return new Companion(backendUrl, data.machine_token, data.machine);
  }

  /** Connects to the account of `email` (made if new) through the stand-in's local test endpoint. */
  static async connectTo(backendUrl, email, info = {}) {
    const { data } = await call(backendUrl, 'POST', '/__test/pairing-code', { email });
    return Companion.pair(backendUrl, data.code, info);
  }

  /** Asks to join, as `quorvex login` does: answers { device_code, user_code, expires_at }. */
  static async startLogin(backendUrl, { name, platform = 'linux', machineKey } = {}) {
    return (
      await call(backendUrl, 'POST', '/companion/v1/device/start', {
        hostname: name,
        platform,
        machine_key: machineKey,
      })
    ).data;
  }

  /** One poll of a login: a Companion once approved, else null. */
  static async pollLogin(backendUrl, deviceCode) {
    const { status, data } = await call(backendUrl, 'POST', '/companion/v1/device/poll', { device_code: deviceCode });
    return status === 200 ? new Companion(backendUrl, data.machine_token, data.machine) : null;
  }

  #call(method, path, body) {
    return call(this.backendUrl, method, `/companion/v1${path}`, body, this.token).then((r) => r.data);
  }

  /** Reports an alert: { tool, type, project, session_id, session_label, duration_s, summary, app, tab, link }. */
  alert(fields) {
    return this.#call('POST', '/alerts', fields);
  }
  /** Marks alerts handled at the computer: { event_ids } or { session_id }. */
  resolve(which) {
    return this.#call('POST', '/alerts/resolve', which);
  }
  /** Creates a checklist item: { project, title, description, summary, running_since, suggest_done, tags, session }. */
  createItem(fields) {
    return this.#call('POST', '/items', fields);
  }
  /** Changes an item as the agent may: { description, summary, running_since, suggest_done, tags }. */
  updateItem(id, fields) {
    return this.#call('PATCH', `/items/${encodeURIComponent(id)}`, fields);
  }
  /** Sorts a session { tool, session_id, label, running_since } onto an item. */
  addSession(id, session) {
    return this.#call('POST', `/items/${encodeURIComponent(id)}/sessions`, session);
  }
  /** Sets the folders prompts may start in; null stops taking prompts. */
  setFolders(folders) {
    return this.#call('PUT', '/remote-folders', { folders });
  }
  /** Takes the prompts waiting for this computer. */
  prompts() {
    return this.#call('GET', '/prompts');
  }
  /** Answers a prompt with { link } or { error }. */
  answerPrompt(id, answer) {
    return this.#call('POST', `/prompts/${encodeURIComponent(id)}`, answer);
  }
  /** Reports that the computer is alive. */
  seen() {
    return this.#call('POST', '/seen', {});
  }
}
