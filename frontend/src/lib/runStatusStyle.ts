import type { RunStatus } from "../api/types";
import type { Tone } from "./tones";

export type StatusStyle = { label: string; tone: Tone };

export function runStatusStyle(status: RunStatus): StatusStyle {
  switch (status) {
    case "Done":
      return { label: "Complete", tone: "green" };
    case "Cancelled":
      return { label: "Cancelled", tone: "grey" };
    case "Pending":
      return { label: "Queued", tone: "accent" };
    case "Scoring":
      return { label: "Scoring", tone: "accent" };
  }
  if ("Failed" in status) return { label: "Failed", tone: "red" };
  if ("Paused" in status) return { label: "Paused", tone: "amber" };
  if ("Crawling" in status) return { label: "Crawling", tone: "accent" };
  return { label: "Analyzing", tone: "accent" };
}
