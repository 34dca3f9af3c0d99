import type { Finding } from "../api/types";
import { playbookFor, RemediationPlaybook, sortByPriority } from "../playbook/playbook";
import type { PlaybookEntry } from "../playbook/types";

// The codes only a site crawl can produce: the engine's site rules.
export const SITE_ONLY_CODES: ReadonlySet<string> = new Set([
  "PAGE_FETCH_FAILED",
  "SITEMAP_MISSING",
  "SITEMAP_COVERAGE_GAP",
  "SITEMAP_SCAN_LIMIT_REACHED",
  "CANONICAL_CONFLICTS",
  "DUPLICATE_TITLES",
  "DUPLICATE_CONTENT",
  "ORPHAN_PAGES",
  "CRAWL_BUDGET_REACHED",
]);

export type CoverageCheck = { entry: PlaybookEntry; passed: boolean };

export type PathTo90 = {
  checks: CoverageCheck[];
  passedCount: number;
  quickWins: number;
  topSequence: Finding[];
};

type PathInput = { findings: readonly Finding[]; localApplicable: boolean; siteAudit: boolean };

const TOP_SEQUENCE_LENGTH = 3;

// Which of the run's applicable checks found nothing, how many findings are cheap high-impact
// fixes, and the three actions to take first. Never a projected score.
export function pathTo90({ findings, localApplicable, siteAudit }: PathInput): PathTo90 {
  const found = new Set(findings.map((finding) => finding.code));
  const checks = RemediationPlaybook.filter(
    (entry) => (localApplicable || entry.category !== "Local") && (siteAudit || !SITE_ONLY_CODES.has(entry.code)),
  ).map((entry) => ({ entry, passed: !found.has(entry.code) }));
  const quickWins = findings.filter((finding) => {
    const { impact, effort } = playbookFor(finding);
    return (impact === "Critical" || impact === "High") && effort !== "High";
  }).length;
  return {
    checks,
    passedCount: checks.filter((check) => check.passed).length,
    quickWins,
    topSequence: sortByPriority(findings).slice(0, TOP_SEQUENCE_LENGTH),
  };
}
