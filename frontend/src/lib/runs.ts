import type { RunSummary } from "../api/types";

export function runModeLabel(run: Pick<RunSummary, "mode">): string {
  const { mode } = run;
  if (mode === "SingleUrl") return "Single page";
  if (typeof mode === "object" && mode !== null && "SiteCrawl" in mode) {
    return `Site crawl · up to ${mode.SiteCrawl.max_pages} pages`;
  }
  return "Competitor audit";
}

// The overall score of the nearest older finished run, for the "what changed" chip.
export function previousDoneOverall(runs: RunSummary[], index: number): number | null {
  for (const run of runs.slice(index + 1)) {
    if (run.status === "Done" && run.scores) return run.scores.overall;
  }
  return null;
}
