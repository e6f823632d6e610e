// The session token of the signed-in user. It lives in module memory only:
// never in browser storage, never logged.
let sessionToken: string | null = null;

export function getToken(): string | null {
  return sessionToken;
}

export function setToken(token: string | null): void {
  sessionToken = token;
}
