import type { AuditMode } from "../api/types";

// A run is a site audit exactly when its mode is the SiteCrawl object.
export function isSiteAudit(mode: AuditMode): boolean {
  return typeof mode === "object" && mode !== null && "SiteCrawl" in mode;
}
