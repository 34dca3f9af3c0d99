// The small run of the golden text small-run.txt, shared by the plan's and the dialog's tests.
import { finding, runSummary } from "../../../test/fixtures";

export const SMALL_RUN = runSummary({ id: 7, target_url: "https://example.com/", created_at: "2026-12-01 10:00:00" });

// Arrives in get_findings order: Critical by id, then Warning.
export const SMALL_RUN_FINDINGS = [
  finding({
    id: 1,
    code: "TITLE_MISSING",
    severity: "Critical",
    category: "Seo",
    title: "Page title is missing",
    detail: "The title is a primary relevance signal.",
    evidence: "",
  }),
  finding({
    id: 2,
    code: "HTTP_STATUS",
    severity: "Critical",
    category: "Technical",
    page_url: "https://example.com/gone",
    title: "Page returned an error status",
    detail: "HTTP 500 can prevent crawling.",
    evidence: "HTTP 500",
  }),
  finding({
    id: 3,
    code: "NEW_RULE",
    severity: "Warning",
    category: "Aeo",
    page_url: "https://example.com/odd",
    title: "  Odd\n\tfinding \u00a0 title ",
    detail: "First line.\nSecond line.",
    recommendation: "Do the new thing.",
    evidence: "line one\n\nline three",
  }),
];
