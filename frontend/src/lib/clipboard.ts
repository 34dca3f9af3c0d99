// Writes to the system clipboard; only ever called from a press of the user. Where the page has no
// clipboard access at all the promise rejects with null, which the views read as "copy by hand".
export function writeClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") return Promise.reject(null);
  return clipboard.writeText(text);
}
