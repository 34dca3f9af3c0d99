import { startsWithScheme } from "./urlScheme";

// A backlink source typed without a scheme is read as HTTPS. A source with any other scheme is
// passed on as typed: the native check is the one that refuses it.
export function normalizeSourceUrl(text: string): string {
  const trimmed = text.trim();
  return startsWithScheme(trimmed) ? trimmed : `https://${trimmed}`;
}
