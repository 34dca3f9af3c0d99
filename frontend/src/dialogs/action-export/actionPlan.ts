// The action plan: a plain-text work order for a coding agent, built from a run and its findings.
import { readableErrorText } from "../../api/errors";
import type { AuditMode, Finding, RunSummary } from "../../api/types";
import { categoryLabel } from "../../lib/findingLabels";
import { formatAuditDate } from "../../lib/time";
import { CATEGORY_OPTIONS } from "../../playbook/filterOptions";
import { playbookFor, selectActions } from "../../playbook/playbook";
import type { ActionFilters } from "../../playbook/types";

export type SectionKey = "context" | "meta" | "detail" | "evidence" | "steps" | "snippet" | "verification";
export type PlanSections = Record<SectionKey, boolean>;

export const SECTION_OPTIONS: readonly { key: SectionKey; label: string }[] = [
  { key: "context", label: "Audit context" },
  { key: "meta", label: "Metadata" },
  { key: "detail", label: "Detail" },
  { key: "evidence", label: "Evidence" },
  { key: "steps", label: "Recommended steps" },
  { key: "snippet", label: "Starting point" },
  { key: "verification", label: "Verification" },
];

export const DEFAULT_SECTIONS: PlanSections = {
  context: true,
  meta: true,
  detail: true,
  evidence: true,
  steps: true,
  snippet: true,
  verification: true,
};

export const agentPrompt =
  "Inspect the repository and its local instructions before editing. Implement the tasks below in priority order, adapting each recommendation to the existing architecture and patterns. Validate the narrowest relevant builds or checks, then report completed work, skipped tasks, validation results, and any remaining concerns.";

const TITLE = "Zelqor action plan";
const ORDERING = "Ordering: Highest impact first, with lower-effort actions prioritized within the same impact level.";

type PlanRun = Pick<RunSummary, "id" | "target_url" | "created_at" | "mode">;

export type ActionPlanInput = {
  run: PlanRun;
  findings: readonly Finding[];
  filters: ActionFilters;
  format: PlanSections;
  header: string;
};

// Unicode's white space, not the script's own \s: that one misses the next-line control and takes
// the byte order mark.
export function collapseWhitespace(text: string): string {
  return text.replace(/\p{White_Space}+/gu, " ").replace(/^ | $/g, "");
}

export function filterSummary(filters: ActionFilters): string {
  const parts: string[] = [];
  if (filters.category !== "All") {
    parts.push(CATEGORY_OPTIONS.find((option) => option.value === filters.category)?.label ?? filters.category);
  }
  if (filters.severity !== "All") parts.push(filters.severity);
  if (filters.effort !== "All") parts.push(`${filters.effort} effort`);
  return parts.length === 0 ? "All" : parts.join(" · ");
}

export function scopeText(mode: AuditMode): string {
  if (mode === "SingleUrl") return "Single page";
  if ("SiteCrawl" in mode) return `Site crawl (page budget: ${mode.SiteCrawl.max_pages})`;
  const { competitors, max_pages_each } = mode.Competitor;
  return `Competitor review (${competitors.length} competitors, page budget: ${max_pages_each} each)`;
}

const MIN_RULE = 12;
const MAX_RULE = 80;

function actionLines(finding: Finding, position: number, format: PlanSections): string[] {
  const entry = playbookFor(finding);
  const title = collapseWhitespace(finding.title);
  // Counts only the title and 3, so from action 10 on the rule is shorter than its line.
  const rule = "-".repeat(Math.min(MAX_RULE, Math.max(MIN_RULE, title.length + 3)));
  const lines = ["", `${position}. ${title}`, rule];
  if (format.meta) {
    lines.push(
      `Page URL: ${finding.page_url}`,
      `Code: ${finding.code}`,
      `Category: ${categoryLabel(finding.category)}`,
      `Severity: ${finding.severity}`,
      `Impact: ${entry.impact}`,
      `Effort: ${entry.effort}`,
    );
  }
  if (format.detail) lines.push("", "Detail:", finding.detail);
  if (format.evidence) {
    const evidence = finding.evidence ? finding.evidence : "No supporting evidence was recorded.";
    lines.push("", "Evidence:", evidence);
  }
  if (format.steps) {
    lines.push("", "Recommended steps:", ...entry.steps.map((step, index) => `  ${index + 1}) ${step}`));
  }
  if (format.snippet && entry.snippet !== undefined) lines.push("", "Starting point:", entry.snippet);
  if (format.verification) lines.push("", "Verification criteria:", entry.verify);
  return lines;
}

// The plan for actions already selected (and ordered) from the findings with these filters; the
// dialog keeps the selection between keystrokes and rebuilds only the text.
export function renderActionPlan(
  input: Omit<ActionPlanInput, "findings"> & { actions: readonly Finding[] },
): string {
  const { run, actions, filters, format } = input;
  const lines: string[] = [];
  const header = input.header.trim();
  if (header !== "") lines.push(header, "");
  lines.push(TITLE, "=".repeat(TITLE.length), "");
  if (format.context) {
    lines.push(
      "AUDIT CONTEXT",
      `Run: #${run.id}`,
      `URL: ${run.target_url}`,
      `Audit date: ${formatAuditDate(run.created_at)}`,
      `Scope: ${scopeText(run.mode)}`,
      `Filter: ${filterSummary(filters)}`,
      `Actions: ${actions.length}`,
      ORDERING,
      "",
    );
  }
  lines.push("AGENT PROMPT", agentPrompt, "", "TASKS");
  if (actions.length === 0) lines.push("", "No actions matched the selected filters.", "");
  actions.forEach((finding, index) => lines.push(...actionLines(finding, index + 1, format)));
  return `${lines.join("\n").trimEnd()}\n`;
}

export function buildActionPlan(input: ActionPlanInput): string {
  return renderActionPlan({ ...input, actions: selectActions(input.findings, input.filters) });
}

export function copyErrorText(failure: unknown): string {
  return readableErrorText(failure, "The action plan could not be copied. Select the text and copy it manually.");
}
