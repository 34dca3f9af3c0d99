import type { PageRow } from "../api/types";
import type { Option } from "../components/FilterSelect";

export type ScoreFilter = "all" | "excellent" | "good" | "weak" | "unavailable";
export type IndexFilter = "all" | "indexable" | "blocked";
export type IssueFilter = "all" | "attention" | "findings" | "clear" | "unavailable";
export type PageFilters = { score: ScoreFilter; index: IndexFilter; issue: IssueFilter };

export const NO_PAGE_FILTERS: PageFilters = { score: "all", index: "all", issue: "all" };

export const SCORE_FILTER_OPTIONS: readonly Option<ScoreFilter>[] = [
  { value: "all", label: "Any score" },
  { value: "excellent", label: "80–100" },
  { value: "good", label: "60–79" },
  { value: "weak", label: "Below 60" },
  { value: "unavailable", label: "Not scored" },
];

export const INDEX_FILTER_OPTIONS: readonly Option<IndexFilter>[] = [
  { value: "all", label: "Any indexability" },
  { value: "indexable", label: "Indexable" },
  { value: "blocked", label: "Not indexable" },
];

export const ISSUE_FILTER_OPTIONS: readonly Option<IssueFilter>[] = [
  { value: "all", label: "Any issue state" },
  { value: "attention", label: "Needs attention" },
  { value: "findings", label: "Has findings" },
  { value: "clear", label: "No findings" },
  { value: "unavailable", label: "Unavailable" },
];

type Row = Pick<
  PageRow,
  "url" | "requested_url" | "scores" | "indexable" | "finding_count" | "critical_findings" | "fetch_error" | "status_code"
>;

export function matchesScoreFilter(row: Row, filter: ScoreFilter): boolean {
  const overall = row.scores?.overall ?? null;
  switch (filter) {
    case "all":
      return true;
    case "excellent":
      return overall !== null && overall >= 80;
    case "good":
      return overall !== null && overall >= 60 && overall < 80;
    case "weak":
      return overall !== null && overall < 60;
    case "unavailable":
      return row.scores === null;
  }
}

export function isUnavailable(row: Pick<PageRow, "fetch_error" | "status_code">): boolean {
  return row.fetch_error !== null || row.status_code === null || row.status_code >= 400;
}

export function matchesIssueFilter(row: Row, filter: IssueFilter): boolean {
  switch (filter) {
    case "all":
      return true;
    case "attention":
      // A page without scores is no weak score.
      return row.critical_findings > 0 || (row.scores?.overall ?? 100) < 60;
    case "findings":
      return row.finding_count > 0;
    case "clear":
      return row.finding_count === 0 && row.scores !== null;
    case "unavailable":
      return isUnavailable(row);
  }
}

function matchesIndexFilter(row: Row, filter: IndexFilter): boolean {
  return filter === "all" || (filter === "indexable") === row.indexable;
}

export function normalizeSearch(text: string): string {
  return text.trim().toLocaleLowerCase();
}

// `needle` is already normalised; a page is found by its final or its requested URL.
export function matchesSearch(row: Row, needle: string): boolean {
  if (needle === "") return true;
  if (row.url.toLocaleLowerCase().includes(needle)) return true;
  return row.requested_url !== null && row.requested_url.toLocaleLowerCase().includes(needle);
}

export function filterPages<T extends Row>(rows: readonly T[], searchText: string, filters: PageFilters): T[] {
  const needle = normalizeSearch(searchText);
  return rows.filter(
    (row) =>
      matchesSearch(row, needle) &&
      matchesScoreFilter(row, filters.score) &&
      matchesIndexFilter(row, filters.index) &&
      matchesIssueFilter(row, filters.issue),
  );
}
