import type { BacklinkDiscovery, LinkInsights } from "../api/types";

export type StatTone = "neutral" | "good" | "warn" | "bad";

// Percentages are taken to the nearest integer, halves going up.
function percent(part: number, whole: number): number {
  return Math.round((part * 100) / whole);
}

// The share of checked sources that still link (followed or not); null before any check.
export function backlinkHealth(insights: LinkInsights): number | null {
  if (insights.backlinks_total === 0) return null;
  return percent(insights.backlinks_live + insights.backlinks_nofollow, insights.backlinks_total);
}

export function healthTone(health: number | null): StatTone {
  if (health === null) return "neutral";
  if (health >= 80) return "good";
  if (health >= 50) return "warn";
  return "bad";
}

// Pages scanned against the budget, at most 100.
export function discoveryProgress(discovery: BacklinkDiscovery | null): number {
  if (discovery === null || discovery.max_pages <= 0) return 0;
  return Math.min(100, percent(discovery.pages_scanned, discovery.max_pages));
}

// A running discovery always shows a sliver of its bar.
export function progressBarWidth(discovery: BacklinkDiscovery | null): number {
  return Math.max(discoveryProgress(discovery), 2);
}
