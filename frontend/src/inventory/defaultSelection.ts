import type { PageRow, PagesSummary } from "../api/types";

// Keeps a selection that is still listed; else the weakest page, the first scored one, or the
// first row.
export function defaultSelection(
  rows: readonly Pick<PageRow, "id" | "scores">[],
  summary: Pick<PagesSummary, "weakest_page_id"> | null,
  selected: number | null,
): number | null {
  if (rows.length === 0) return null;
  if (selected !== null && rows.some((row) => row.id === selected)) return selected;
  if (summary?.weakest_page_id != null) return summary.weakest_page_id;
  return (rows.find((row) => row.scores !== null) ?? rows[0]).id;
}
