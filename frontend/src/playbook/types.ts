import type { FindingCategory, FindingSeverity } from "../api/types";

export type PlaybookCategory = "Technical" | "Seo" | "Aeo" | "Generative" | "Local";
export type Impact = "Critical" | "High" | "Medium" | "Low";
export type Effort = "Low" | "Medium" | "High";

// What to do about one finding code, and how to tell that it is done.
export type PlaybookEntry = {
  code: string;
  label: string;
  category: PlaybookCategory | FindingCategory;
  impact: Impact;
  effort: Effort;
  steps: readonly string[];
  verify: string;
  snippet?: string;
};

// The filters of the action list and the action plan export; "All" lets everything through.
export type ActionFilters = {
  category: FindingCategory | "All";
  severity: FindingSeverity | "All";
  effort: Effort | "All";
};

export const ALL_FILTERS: ActionFilters = { category: "All", severity: "All", effort: "All" };

export function defineEntry(
  code: string,
  label: string,
  category: PlaybookCategory,
  impact: Impact,
  effort: Effort,
  steps: readonly string[],
  verify: string,
  snippet?: string,
): PlaybookEntry {
  const entry: PlaybookEntry = { code, label, category, impact, effort, steps, verify };
  // An entry without a starting point has no snippet key at all, not an empty one.
  if (snippet !== undefined) entry.snippet = snippet;
  return entry;
}
