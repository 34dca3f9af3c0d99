// Writes text to the system clipboard; only ever called from a user's press. Rejects with the
// browser's own error, or with an error without a message when the page has no clipboard access
// (callers then show their own sentence).
export async function copyText(text: string): Promise<void> {
  if (typeof navigator === "undefined" || !navigator.clipboard) throw new Error();
  await navigator.clipboard.writeText(text);
}
