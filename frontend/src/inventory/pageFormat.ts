// Display rules shared by the pages table and the page scorecard.
import type { Tone } from "../lib/tones";
import { MISSING_SCORE } from "../lib/scoreBands";

// "/path?query" of a URL; the text itself when it does not parse.
export function pagePath(url: string): string {
  try {
    const parsed = new URL(url);
    return `${parsed.pathname || "/"}${parsed.search}`;
  } catch {
    return url;
  }
}

export function formatDuration(ms: number | null): string {
  if (ms === null) return MISSING_SCORE;
  if (ms < 1000) return `${ms} ms`;
  return `${(ms / 1000).toFixed(1)} s`;
}

const KIB = 1024;
const MIB = 1024 * 1024;

export function formatBytes(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${Math.round(bytes / KIB)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

export type ResponseBand = "muted" | "green" | "amber" | "red";

export function responseTimeBand(ms: number | null): ResponseBand {
  if (ms === null) return "muted";
  if (ms <= 1000) return "green";
  if (ms <= 3000) return "amber";
  return "red";
}

export const RESPONSE_BAND_TONE: Record<ResponseBand, Tone> = {
  muted: "grey",
  green: "green",
  amber: "amber",
  red: "red",
};
