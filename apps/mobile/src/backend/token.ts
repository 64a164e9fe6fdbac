// What the page reads from an access token without checking it: only which sign-in it belongs to.

/** The id of the sign-in an access token belongs to (its `session_id` claim), or null when it has none. */
export function signInIdOf(token: string | null | undefined): string | null {
  const payload = token?.split('.')[1];
  if (!payload) return null;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    const claims: unknown = JSON.parse(atob(base64.padEnd(Math.ceil(base64.length / 4) * 4, '=')));
    const id = (claims as { session_id?: unknown } | null)?.session_id;
    return typeof id === 'string' && id !== '' ? id : null;
  } catch {
    return null;
  }
}
