import type { SiteSummary } from "../api/types";
import { relativeDay } from "./time";

export function filterSites(sites: SiteSummary[], filterText: string): SiteSummary[] {
  const needle = filterText.trim().toLowerCase();
  if (needle === "") return sites;
  return sites.filter(
    (site) =>
      site.hostname.toLowerCase().includes(needle) || site.root_url.toLowerCase().includes(needle),
  );
}

export function siteInitial(hostname: string): string {
  const first = hostname.replace(/^www\./, "").charAt(0);
  return first === "" ? "•" : first.toUpperCase();
}

// "3 audits · yesterday"
export function siteActivityText(site: SiteSummary, now?: number): string {
  const count = `${site.audit_count} ${site.audit_count === 1 ? "audit" : "audits"}`;
  return site.last_audited_at ? `${count} · ${relativeDay(site.last_audited_at, now)}` : count;
}
