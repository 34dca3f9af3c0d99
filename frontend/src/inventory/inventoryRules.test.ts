import { describe, expect, test } from "vitest";
import type { PageRow } from "../api/types";
import { pageRow } from "../test/fixtures";
import { defaultSelection } from "./defaultSelection";
import { pageColumnFlags, pageGridTemplate, visibleRange } from "./pageColumns";
import { formatBytes, formatDuration, pagePath, responseTimeBand } from "./pageFormat";
import { filterPages, matchesIssueFilter, matchesScoreFilter, NO_PAGE_FILTERS, type IssueFilter, type ScoreFilter } from "./pageFilters";
import { nextSort, sortPages, type PageSort, type SortKey } from "./pageSort";

const scored = (overall: number, extra: Partial<PageRow> = {}) =>
  pageRow({ scores: { seo: overall, aeo: overall, generative: null, local: null, overall }, ...extra });

describe("formatters", () => {
  test.each([
    ["https://example.com", "/"],
    ["https://example.com/a/b?x=1&y=2#top", "/a/b?x=1&y=2"],
    ["not a url", "not a url"],
  ])("pagePath(%s)", (url, path) => {
    expect(pagePath(url)).toBe(path);
  });

  test.each([
    [null, "—", "muted"],
    [0, "0 ms", "green"],
    [999, "999 ms", "green"],
    [1000, "1.0 s", "green"],
    [1234, "1.2 s", "amber"],
    [3000, "3.0 s", "amber"],
    [3001, "3.0 s", "red"],
  ])("a response of %s ms reads %s in %s", (ms, text, band) => {
    expect(formatDuration(ms)).toBe(text);
    expect(responseTimeBand(ms)).toBe(band);
  });

  test.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5_500_000, "5.2 MB"],
  ])("formatBytes(%i)", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("filters", () => {
  const rows = {
    excellent: scored(80),
    good: scored(79),
    goodLow: scored(60),
    weak: scored(59),
    unscored: pageRow({ scores: null }),
  };

  test.each<[ScoreFilter, (keyof typeof rows)[]]>([
    ["all", ["excellent", "good", "goodLow", "weak", "unscored"]],
    ["excellent", ["excellent"]],
    ["good", ["good", "goodLow"]],
    ["weak", ["weak"]],
    ["unavailable", ["unscored"]],
  ])("score filter %s", (filter, names) => {
    const shown = Object.entries(rows).filter(([, row]) => matchesScoreFilter(row, filter)).map(([name]) => name);
    expect(shown).toEqual(names);
  });

  test.each<[string, Partial<PageRow>, IssueFilter[]]>([
    ["a critical finding on a good page", { critical_findings: 1, finding_count: 1 }, ["attention", "findings"]],
    ["a weak page without findings", { scores: { seo: 1, aeo: 1, generative: null, local: null, overall: 59 } }, ["attention", "clear"]],
    ["a good page without findings", {}, ["clear"]],
    ["an unscored page without findings", { scores: null }, []],
    ["a page without status code", { status_code: null, scores: null }, ["unavailable"]],
    ["a fetch error", { fetch_error: "timed out", scores: null, finding_count: 2 }, ["findings", "unavailable"]],
    ["a 404", { status_code: 404, scores: null }, ["unavailable"]],
    ["a 399", { status_code: 399 }, ["clear"]],
  ])("issue filters that show %s", (_, overrides, filters) => {
    const row = pageRow(overrides);
    const all: IssueFilter[] = ["attention", "findings", "clear", "unavailable"];
    expect(all.filter((filter) => matchesIssueFilter(row, filter))).toEqual(filters);
    expect(matchesIssueFilter(row, "all")).toBe(true);
  });

  test("the search is trimmed, case-blind, and also finds a page by its requested URL", () => {
    const list = [
      pageRow({ id: 1, url: "https://example.com/Pricing" }),
      pageRow({ id: 2, url: "https://example.com/new", requested_url: "https://example.com/old-ALIAS" }),
    ];
    const ids = (text: string) => filterPages(list, text, NO_PAGE_FILTERS).map((row) => row.id);
    expect(ids("  PRICING ")).toEqual([1]);
    expect(ids("alias")).toEqual([2]);
    expect(ids("   ")).toEqual([1, 2]);
    expect(ids("nowhere")).toEqual([]);
    expect(filterPages(list, "", { ...NO_PAGE_FILTERS, index: "blocked" })).toEqual([]);
  });
});

describe("sorting", () => {
  // Arrives in the server's order: by URL.
  const list = [
    scored(70, { id: 1, url: "https://e.test/a", response_ms: 900, internal_authority: 5 }),
    pageRow({ id: 2, url: "https://e.test/b", scores: null, response_ms: null, internal_authority: 9 }),
    scored(90, { id: 3, url: "https://e.test/c", response_ms: 100, internal_authority: 1 }),
    pageRow({ id: 4, url: "https://e.test/d", scores: null, response_ms: 300, internal_authority: 9 }),
    scored(70, { id: 5, url: "https://e.test/e", response_ms: 3000, internal_authority: 7 }),
  ];
  const order = (key: SortKey, direction: PageSort["direction"]) => sortPages(list, { key, direction }).map((row) => row.id);

  test.each<[SortKey, PageSort["direction"], number[]]>([
    ["overall", "desc", [3, 1, 5, 2, 4]],
    ["overall", "asc", [1, 5, 3, 2, 4]],
    ["seo", "desc", [3, 1, 5, 2, 4]],
    ["generative", "asc", [1, 2, 3, 4, 5]],
    ["response", "desc", [5, 1, 4, 3, 2]],
    ["response", "asc", [3, 4, 1, 5, 2]],
    ["authority", "desc", [2, 4, 5, 1, 3]],
    ["url", "desc", [5, 4, 3, 2, 1]],
  ])("by %s %s: absent values last, ties in URL order", (key, direction, ids) => {
    expect(order(key, direction)).toEqual(ids);
  });

  test.each<[PageSort, SortKey, PageSort]>([
    [{ key: "url", direction: "asc" }, "url", { key: "url", direction: "desc" }],
    [{ key: "url", direction: "asc" }, "response", { key: "response", direction: "desc" }],
    [{ key: "response", direction: "desc" }, "response", { key: "response", direction: "asc" }],
    [{ key: "overall", direction: "desc" }, "url", { key: "url", direction: "asc" }],
  ])("from %j a click on %s gives %j", (current, key, next) => {
    expect(nextSort(current, key)).toEqual(next);
  });
});

describe("columns and virtual rows", () => {
  test.each([
    [519, 3, "minmax(120px,1fr) 44px 66px"],
    [520, 5, "minmax(120px,1fr) 44px 44px 44px 66px"],
    [719, 5, "minmax(120px,1fr) 44px 44px 44px 66px"],
    [720, 7, "minmax(120px,1fr) 44px 44px 44px 44px 44px 66px"],
    [0, 7, "minmax(120px,1fr) 44px 44px 44px 44px 44px 66px"],
    [860, 8, "minmax(120px,1fr) 44px 44px 44px 44px 44px 66px 58px"],
  ])("a table %i px wide has %i columns", (width, count, template) => {
    const grid = pageGridTemplate(pageColumnFlags(width));
    expect(grid).toBe(template);
    expect(grid.split(" ")).toHaveLength(count);
  });

  test.each([
    [0, 0, 1000, 0, 23],
    [0, 460, 1000, 0, 26],
    [46 * 100 + 10, 320, 1000, 92, 115],
    [46 * 995, 320, 1000, 987, 1000],
    [0, 320, 5, 0, 5],
  ])("at offset %i in a %i px viewport over %i rows, rows %i to %i exist", (offset, viewport, count, first, last) => {
    expect(visibleRange(offset, viewport, count)).toEqual({ first, last });
  });
});

describe("defaultSelection", () => {
  const rows = [pageRow({ id: 1, scores: null }), pageRow({ id: 2 }), pageRow({ id: 3 })];
  test.each([
    ["no rows", [], 3, null, null],
    ["a selection still listed", rows, 7, 3, 3],
    ["a selection gone: the weakest page", rows, 3, 9, 3],
    ["nothing selected, no weakest: the first scored row", rows, null, null, 2],
    ["no scored row: the first row", [pageRow({ id: 5, scores: null }), pageRow({ id: 6, scores: null })], null, null, 5],
  ] as const)("%s", (_, list, weakest, selected, expected) => {
    expect(defaultSelection(list, { weakest_page_id: weakest }, selected)).toBe(expected);
  });
});
