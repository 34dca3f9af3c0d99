// The page reaches the native side only through named commands. Under the page server the
// per-process token arrives in the address fragment (#token=...) and goes back on every call.

export type CommandError = { type: string; message?: string } | string;

function pageToken(): string {
  const match = /(?:^|[#&])token=([^&]+)/.exec(window.location.hash);
  return match ? decodeURIComponent(match[1]) : "";
}

export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zelqor-Token": pageToken() },
    body: JSON.stringify(args),
  });
  const envelope = (await response.json()) as { ok: boolean; value?: T; error?: CommandError };
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}
