import type { PageRow } from "../api/types";

export type SortKey = "url" | "overall" | "seo" | "aeo" | "generative" | "local" | "response" | "authority";
export type SortDirection = "asc" | "desc";
export type PageSort = { key: SortKey; direction: SortDirection };

export const DEFAULT_SORT: PageSort = { key: "url", direction: "asc" };

type Row = Pick<PageRow, "url" | "scores" | "response_ms" | "internal_authority">;

const collator = new Intl.Collator();

function sortValue(row: Row, key: SortKey): string | number | null {
  switch (key) {
    case "url":
      return row.url;
    case "response":
      return row.response_ms;
    case "authority":
      return row.internal_authority;
    default:
      return row.scores ? row.scores[key] : null;
  }
}

// Absent values go last in both directions, among themselves by URL ascending.
export function comparePages(a: Row, b: Row, sort: PageSort): number {
  const left = sortValue(a, sort.key);
  const right = sortValue(b, sort.key);
  if (left === null && right === null) return collator.compare(a.url, b.url);
  if (left === null) return 1;
  if (right === null) return -1;
  const order =
    typeof left === "string" || typeof right === "string"
      ? collator.compare(String(left), String(right))
      : left - right;
  return sort.direction === "desc" ? -order : order;
}

// A stable sort: equal values keep the server's order (URL, then id).
export function sortPages<T extends Row>(rows: readonly T[], sort: PageSort): T[] {
  return [...rows].sort((a, b) => comparePages(a, b, sort));
}

// A click on the active header flips it; another header starts ascending for URL, descending
// (best or slowest first) for the numbers.
export function nextSort(current: PageSort, key: SortKey): PageSort {
  if (current.key === key) return { key, direction: current.direction === "asc" ? "desc" : "asc" };
  return { key, direction: key === "url" ? "asc" : "desc" };
}
