import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { AuditMode, RunStatus } from "../api/types";
import { runSummary, siteSummary } from "../test/fixtures";
import { backlinkStatusStyle } from "./backlinkStatusStyle";
import { normalizeSourceUrl } from "./normalizeSourceUrl";
import { previousDoneOverall, runModeLabel } from "./runs";
import { runStatusStyle } from "./runStatusStyle";
import { scoreBand } from "./scoreBands";
import { reconcileSelection } from "./siteSelection";
import { filterSites, siteActivityText, siteInitial } from "./sites";
import { sourceHost } from "./sourceHost";
import { formatDateTime, relativeDay } from "./time";

const NOW = Date.parse("2026-12-14T12:00:00Z");

describe("time texts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  test.each([
    ["earlier the same day", "2026-12-14 01:00:00", "today"],
    ["a time in the future", "2026-12-20 01:00:00", "today"],
    ["23 hours ago", "2026-12-13 13:00:00", "today"],
    ["one day ago", "2026-12-13 12:00:00", "yesterday"],
    ["five days ago", "2026-12-09 08:00:00", "5d ago"],
    ["29 days ago", "2026-11-15 12:00:00", "29d ago"],
    ["30 days ago", "2026-11-14 12:00:00", "Nov 14"],
    ["a text that already ends in Z", "2026-12-12T12:00:00Z", "2d ago"],
    ["an unreadable text", "last week", "recently"],
  ])("relativeDay of %s", (_, text, expected) => {
    expect(relativeDay(text)).toBe(expected);
  });

  test.each([
    ["2026-03-05 14:07:00", "Mar 5, 2026, 2:07 PM"],
    ["2026-03-05T09:30:00Z", "Mar 5, 2026, 9:30 AM"],
    ["not a time", "Unknown date"],
  ])("formatDateTime(%s) reads the text as UTC", (text, expected) => {
    expect(formatDateTime(text)).toBe(expected);
  });
});

test.each([
  [100, "good"],
  [80, "good"],
  [79, "warn"],
  [60, "warn"],
  [59, "bad"],
  [0, "bad"],
  [null, "neutral"],
])("score %s is in band %s", (score, band) => {
  expect(scoreBand(score)).toBe(band);
});

test.each<[RunStatus, string, string]>([
  ["Done", "Complete", "green"],
  ["Cancelled", "Cancelled", "grey"],
  ["Pending", "Queued", "accent"],
  ["Scoring", "Scoring", "accent"],
  [{ Failed: { cause: "x" } }, "Failed", "red"],
  [{ Paused: { reason: "x" } }, "Paused", "amber"],
  [{ Crawling: { crawled: 1, total: 2 } }, "Crawling", "accent"],
  [{ Analyzing: { analyzed: 1, total: 2 } }, "Analyzing", "accent"],
])("run status %j reads %s in %s", (status, label, tone) => {
  expect(runStatusStyle(status)).toEqual({ label, tone });
});

test.each([
  ["Live", "Live", "text-green-400"],
  ["Nofollow", "Nofollow", "text-blue-400"],
  ["Missing", "Missing", "text-red-400"],
  ["Unreachable", "Unreachable", "text-amber-400"],
  ["Whatever", "Unreachable", "text-amber-400"],
] as const)("backlink status %s reads %s", (status, label, textClass) => {
  const style = backlinkStatusStyle({ status: status as "Live" });
  expect(style.label).toBe(label);
  expect(style.textClass).toBe(textClass);
});

test.each<[AuditMode, string]>([
  ["SingleUrl", "Single page"],
  [{ SiteCrawl: { max_pages: 250 } }, "Site crawl · up to 250 pages"],
  [{ Competitor: { competitors: [], max_pages_each: 5 } }, "Competitor audit"],
])("runModeLabel of %j", (mode, label) => {
  expect(runModeLabel(runSummary({ mode }))).toBe(label);
});

test("previousDoneOverall skips unfinished and unscored runs after the position", () => {
  const scores = (overall: number) => ({ seo: 1, local: null, generative: null, aeo: 1, overall });
  const runs = [
    runSummary({ id: 5, scores: scores(90) }),
    runSummary({ id: 4, status: "Pending" }),
    runSummary({ id: 3, status: "Done", scores: null }),
    runSummary({ id: 2, status: "Cancelled", scores: scores(10) }),
    runSummary({ id: 1, scores: scores(70) }),
  ];
  expect(previousDoneOverall(runs, 0)).toBe(70);
  expect(previousDoneOverall(runs, 4)).toBeNull();
});

test.each([
  ["https://Blog.Example.org:8080/a?b", "blog.example.org"],
  ["not a url", "not a url"],
])("sourceHost(%s)", (url, host) => {
  expect(sourceHost(url)).toBe(host);
});

test.each([
  ["no scheme", "example.org/x", "https://example.org/x"],
  ["blanks around", "  http://a.test ", "http://a.test"],
  ["a scheme with + and .", "git+ssh://a.test", "git+ssh://a.test"],
  ["a colon without slashes", "mailto:x@a.test", "https://mailto:x@a.test"],
])("normalizeSourceUrl: %s", (_, text, expected) => {
  expect(normalizeSourceUrl(text)).toBe(expected);
});

describe("sites", () => {
  const sites = [
    siteSummary({ id: 1, hostname: "www.alpha.com", root_url: "https://www.alpha.com/" }),
    siteSummary({ id: 2, hostname: "beta.org", root_url: "https://beta.org/" }),
  ];

  test.each([
    ["blanks only", "   ", [1, 2]],
    ["a host part in capitals", " BETA ", [2]],
    ["a part of the root URL only", "https://www", [1]],
    ["nothing", "gamma", []],
  ])("the filter with %s", (_, text, ids) => {
    expect(filterSites(sites, text).map((site) => site.id)).toEqual(ids);
  });

  test.each([
    ["www.example.com", "E"],
    ["beta.org", "B"],
    ["www.", "•"],
    ["", "•"],
  ])("the initial of %j is %s", (hostname, initial) => {
    expect(siteInitial(hostname)).toBe(initial);
  });

  test.each([
    [1, "2026-12-13 12:00:00", "1 audit · yesterday"],
    [3, "2026-12-11 12:00:00", "3 audits · 3d ago"],
    [0, null, "0 audits"],
  ])("a site with %i runs reads %s", (count, last, text) => {
    expect(siteActivityText(siteSummary({ audit_count: count, last_audited_at: last }), NOW)).toBe(text);
  });
});

describe("reconcileSelection", () => {
  const sites = [siteSummary({ id: 7, latest_run_id: 70 }), siteSummary({ id: 3, latest_run_id: null })];

  test.each([
    ["no sites and nothing active", [], null, false, null],
    ["no sites but a site active", [], 7, false, { activeSiteId: null, activeRunId: null }],
    ["no sites even right after a creation", [], 7, true, { activeSiteId: null, activeRunId: null }],
    ["nothing active yet", sites, null, false, { activeSiteId: 7, activeRunId: 70 }],
    ["an active site that vanished", sites, 9, false, { activeSiteId: 7, activeRunId: 70 }],
    ["an active site that is listed", sites, 3, false, null],
    ["a new site missing from a list loaded before its run", sites, 9, true, null],
  ])("%s", (_, list, active, keepUnlisted, expected) => {
    expect(reconcileSelection(list, active, keepUnlisted)).toEqual(expected);
  });
});
