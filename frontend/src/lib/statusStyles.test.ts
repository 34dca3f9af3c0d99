import { expect, test } from "vitest";
import type { RunStatus } from "../api/types";
import { backlinkStatusStyle } from "./backlinkStatusStyle";
import { runStatusStyle } from "./runStatusStyle";
import { scoreBand } from "./scoreBands";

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
