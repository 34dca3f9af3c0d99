import { BAND_TONE, MISSING_SCORE, scoreBand } from "../lib/scoreBands";
import { TONE_TEXT } from "../lib/tones";

type ScoreChipProps = { label: string; score: number | null | undefined };

export function ScoreChip({ label, score }: ScoreChipProps) {
  const missing = score === null || score === undefined;
  return (
    <span className="inline-flex items-baseline text-xs tabular-nums">
      <span className="text-neutral-500">{label} </span>
      <span className={`font-semibold ${TONE_TEXT[BAND_TONE[scoreBand(score)]]}`}>
        {missing ? MISSING_SCORE : score}
      </span>
    </span>
  );
}
