import type { RunSummary } from "../api/types";

export type BannerTone = "grey" | "accent" | "amber" | "green" | "red";
export type Banner = { text: string; tone: BannerTone; cancellable: boolean };

// The one-line banner for each state of a run; null for a status the page does not know.
export function statusBanner(run: Pick<RunSummary, "status" | "target_url">): Banner | null {
  const { status } = run;
  switch (status) {
    case "Pending":
      return { text: "Queued", tone: "grey", cancellable: true };
    case "Scoring":
      return { text: "Scoring…", tone: "accent", cancellable: true };
    case "Done":
      return { text: `Audit complete — ${run.target_url}`, tone: "green", cancellable: false };
    case "Cancelled":
      return { text: "Cancelled", tone: "grey", cancellable: false };
  }
  if (typeof status !== "object" || status === null) return null;
  if ("Crawling" in status) {
    const { crawled, total } = status.Crawling;
    return { text: `Crawling ${crawled} / ${total} pages`, tone: "accent", cancellable: true };
  }
  if ("Analyzing" in status) {
    const { analyzed, total } = status.Analyzing;
    return { text: `Analyzing ${analyzed} / ${total} pages`, tone: "accent", cancellable: true };
  }
  if ("Paused" in status) return { text: `Paused — ${status.Paused.reason}`, tone: "amber", cancellable: false };
  if ("Failed" in status) return { text: `Failed: ${status.Failed.cause}`, tone: "red", cancellable: false };
  return null;
}
