import { describe, expect, test } from "vitest";
import { siteSummary } from "../test/fixtures";
import { reconcileSelection } from "./siteSelection";
import { filterSites, siteActivityText, siteInitial } from "./sites";

const NOW = Date.parse("2026-12-14T12:00:00Z");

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
