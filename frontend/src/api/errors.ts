// The rules that turn the failure value of a rejected call (a command's, or the clipboard's) into
// the one-line text a view shows. Three of them, differing only in what happens when the failure
// has no usable words of its own:
// - `commandErrorText`: its words as they are, even empty; else the caller's fallback;
// - `readableErrorText`: its words unless they are blank; else the caller's fallback;
// - `runErrorText` and `accountErrorText`: its words, else the error's variant name spelled out.

import { isBlank } from "../lib/text";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

// A failure's own words: a text (the bridge's), or the `message` of an error object. A message
// that is not a text counts only where `messageAsText` allows turning it into one.
function ownWords(failure: unknown, messageAsText: boolean): string | null {
  if (typeof failure === "string") return failure;
  if (isObject(failure) && "message" in failure) {
    if (typeof failure.message === "string") return failure.message;
    if (messageAsText) return String(failure.message);
  }
  return null;
}

// "ServiceUnavailable" reads "Service Unavailable". An error object with a variant name but
// without a message text of its own is named by its variant.
function variantText(failure: unknown): string | null {
  if (!isObject(failure) || typeof failure.type !== "string") return null;
  const { message, type } = failure;
  if (typeof message === "string" && message !== "") return message;
  return type.replace(/([A-Z])/g, " $1").trim();
}

export function commandErrorText(failure: unknown, fallback: string): string {
  return ownWords(failure, true) ?? fallback;
}

export function readableErrorText(failure: unknown, fallback: string): string {
  const words = ownWords(failure, true);
  return words !== null && !isBlank(words) ? words : fallback;
}

export function runErrorText(failure: unknown): string {
  // Neither a text nor an error object: not something the bridge sends, but the view still needs
  // a line to show.
  return ownWords(failure, false) ?? variantText(failure) ?? "The audit could not be loaded.";
}

export function accountErrorText(failure: unknown): string {
  const words = ownWords(failure, false);
  if (words !== null && !isBlank(words)) return words;
  return variantText(failure) ?? "Account action failed.";
}
