import { expect, test } from "vitest";
import type { AuditMode } from "../api/types";
import { runSummary } from "../test/fixtures";
import { previousDoneOverall, runModeLabel } from "./runs";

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
