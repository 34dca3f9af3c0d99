import { startsWithScheme } from "../../lib/urlScheme";

// Turns the typed address into the URL to audit, or null when it cannot be an HTTP(S) URL.
// A typed scheme is kept, so "ftp://host" is refused rather than read as an HTTPS audit of a
// host named "ftp".
export function normalizeAuditUrl(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const candidate = startsWithScheme(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  return url.href;
}
