// Rules that turn the failure value of a rejected command into the one-line text a view shows.

import { isBlank } from "../lib/text";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

// "ServiceUnavailable" reads "Service Unavailable".
function spacedVariantName(type: string): string {
  return type.replace(/([A-Z])/g, " $1").trim();
}

export function commandErrorText(failure: unknown, fallback: string): string {
  if (typeof failure === "string") return failure;
  if (isObject(failure) && "message" in failure) return String(failure.message);
  return fallback;
}

export function accountErrorText(failure: unknown): string {
  if (typeof failure === "string" && !isBlank(failure)) return failure;
  if (isObject(failure)) {
    const { message, type } = failure;
    if (typeof message === "string" && !isBlank(message)) return message;
    if (typeof type === "string") {
      return typeof message === "string" && message !== "" ? message : spacedVariantName(type);
    }
  }
  return "Account action failed.";
}

export function runErrorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (isObject(failure)) {
    if (typeof failure.message === "string") return failure.message;
    if (typeof failure.type === "string") return spacedVariantName(failure.type);
  }
  // Neither a text nor an error object: not something the bridge sends, but the view still needs
  // a line to show.
  return "The audit could not be loaded.";
}
