import type { Finding } from "../api/types";
import { RemediationPlaybook } from "./entries";
import type { ActionFilters, Effort, Impact, PlaybookEntry } from "./types";

export { RemediationPlaybook };

const BY_CODE: ReadonlyMap<string, PlaybookEntry> = new Map(
  RemediationPlaybook.map((entry) => [entry.code, entry]),
);

export const FALLBACK_VERIFY = "Re-run the audit and confirm the finding is resolved.";

type FindingFacts = Pick<Finding, "code" | "title" | "category" | "severity" | "recommendation">;

// The entry for a finding's code (case-sensitive), or one made from the finding itself for a code
// the table does not know. The fallback is never added to the table.
export function playbookFor(finding: FindingFacts): PlaybookEntry {
  const entry = BY_CODE.get(finding.code);
  if (entry) return entry;
  return {
    code: finding.code,
    label: finding.title,
    category: finding.category,
    impact: finding.severity === "Critical" ? "Critical" : "Medium",
    effort: "Medium",
    steps: [finding.recommendation],
    verify: FALLBACK_VERIFY,
  };
}

const IMPACT_WEIGHT: Record<Impact, number> = { Critical: 400, High: 300, Medium: 200, Low: 100 };
const EFFORT_WEIGHT: Record<Effort, number> = { Low: 30, Medium: 20, High: 10 };

// Impact decides first; within one impact level the lower effort ranks higher.
export function actionPriority(finding: FindingFacts): number {
  const { impact, effort } = playbookFor(finding);
  return IMPACT_WEIGHT[impact] + EFFORT_WEIGHT[effort];
}

// A new list, highest priority first; equal priorities keep their arrival order (the order of
// get_findings: Critical, then Warning, then the rest, each by id).
export function sortByPriority<T extends FindingFacts>(findings: readonly T[]): T[] {
  const ranked = findings.map((finding, index) => ({ finding, index, priority: actionPriority(finding) }));
  ranked.sort((a, b) => b.priority - a.priority || a.index - b.index);
  return ranked.map(({ finding }) => finding);
}

export function passesFilters(finding: FindingFacts, filters: ActionFilters): boolean {
  return (
    (filters.category === "All" || filters.category === finding.category) &&
    (filters.severity === "All" || filters.severity === finding.severity) &&
    (filters.effort === "All" || filters.effort === playbookFor(finding).effort)
  );
}

export function selectActions<T extends FindingFacts>(findings: readonly T[], filters: ActionFilters): T[] {
  return sortByPriority(findings).filter((finding) => passesFilters(finding, filters));
}
