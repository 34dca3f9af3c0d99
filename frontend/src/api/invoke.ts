// The page reaches the native side only through named commands. Under the page server the
// per-process token arrives in the address fragment (#token=...) and goes back on every call.
//
// A rejected call carries what the command bridge sent: the command's error object
// ({type, message}) or a plain text from the bridge itself.

export type CommandArgs = Record<string, unknown>;

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

function pageToken(): string {
  const match = /(?:^|[#&])token=([^&]+)/.exec(window.location.hash);
  return match ? decodeURIComponent(match[1]) : "";
}

function isEnvelope(body: unknown): body is Envelope {
  return typeof body === "object" && body !== null && typeof (body as { ok?: unknown }).ok === "boolean";
}

export async function invoke<T>(command: string, args: CommandArgs = {}): Promise<T> {
  const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zelqor-Token": pageToken() },
    body: JSON.stringify(args),
  });
  // A refusal of the server itself (wrong token, foreign origin) has no envelope; it still has to
  // reach the views as a text, like any other failure of the bridge.
  const body: unknown = await response.json().catch(() => null);
  if (!isEnvelope(body)) throw `The page server answered HTTP ${response.status}.`;
  if (body.ok) return body.value as T;
  throw body.error;
}
