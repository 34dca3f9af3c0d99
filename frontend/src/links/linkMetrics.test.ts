import { describe, expect, test } from "vitest";
import type { BacklinkDiscovery, LinkInsights } from "../api/types";
import { EMPTY_INSIGHTS } from "../hooks/useLinkIntelligence";
import { backlinkHealth, healthTone, progressBarWidth } from "./linkMetrics";

function insights(live: number, nofollow: number, broken: number): LinkInsights {
  return {
    ...EMPTY_INSIGHTS,
    backlinks_total: live + nofollow + broken,
    backlinks_live: live,
    backlinks_nofollow: nofollow,
    backlinks_missing: broken,
  };
}

describe("backlink health", () => {
  test.each([
    [insights(0, 0, 0), null, "neutral"],
    [insights(4, 1, 5), 50, "warn"],
    [insights(4, 0, 5), 44, "bad"],
    [insights(150, 9, 41), 80, "good"], // 79.5 rounds up
    [insights(79, 0, 21), 79, "warn"],
    [insights(49, 0, 51), 49, "bad"],
  ])("%#: health %s, tone %s", (given, health, tone) => {
    expect(backlinkHealth(given)).toBe(health);
    expect(healthTone(backlinkHealth(given))).toBe(tone);
  });
});

describe("discovery progress bar", () => {
  const discovery = (pages_scanned: number, max_pages: number): BacklinkDiscovery => ({
    id: 1,
    target_id: 1,
    status: "Running",
    pages_scanned,
    sources_found: 0,
    max_pages,
    started_at: "2026-12-01 10:00:00",
    completed_at: null,
    detail: null,
  });

  test.each([
    [discovery(0, 0), 2],
    [discovery(3, 250), 2], // 1.2 % shows the 2 % sliver
    [discovery(25, 100), 25],
    [discovery(5, 200), 3], // 2.5 rounds up
    [discovery(300, 250), 100],
  ])("%#: %s %%", (given, width) => {
    expect(progressBarWidth(given)).toBe(width);
  });
});
