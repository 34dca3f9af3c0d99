import type { SiteSummary } from "../api/types";

export type Selection = { activeSiteId: number | null; activeRunId: number | null };

// The site selection rule. With no sites nothing is active. When the active site is not in the
// list, the first site (the most recently active one) becomes active with its latest run, unless
// `keepUnlisted` says the list predates a run just created for the active site. Returns null when
// the selection stays as it is.
export function reconcileSelection(
  sites: SiteSummary[],
  activeSiteId: number | null,
  keepUnlisted = false,
): Selection | null {
  if (sites.length === 0) {
    return activeSiteId === null ? null : { activeSiteId: null, activeRunId: null };
  }
  if (keepUnlisted || sites.some((site) => site.id === activeSiteId)) return null;
  return { activeSiteId: sites[0].id, activeRunId: sites[0].latest_run_id };
}
