import type { Tone } from "./tones";

export type ScoreBand = "good" | "warn" | "bad" | "neutral";

// 80 and above is good, 60 to 79 needs work, below 60 is bad; a missing score is never 0.
export function scoreBand(score: number | null | undefined): ScoreBand {
  if (score === null || score === undefined) return "neutral";
  if (score >= 80) return "good";
  if (score >= 60) return "warn";
  return "bad";
}

export const BAND_TONE: Record<ScoreBand, Tone> = {
  good: "green",
  warn: "amber",
  bad: "red",
  neutral: "grey",
};

export const MISSING_SCORE = "—";
