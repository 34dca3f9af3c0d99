import { BAND_TONE, MISSING_SCORE, scoreBand } from "../lib/scoreBands";
import { TONE_TEXT } from "../lib/tones";

type ScoreChipProps = { label: string; score: number | null | undefined };

export function ScoreChip({ label, score }: ScoreChipProps) {
  const missing = score === null || score === undefined;
  return (
    // Plain inline text: as flex items the label's trailing blank would collapse ("SEO51").
    <span className="whitespace-nowrap text-xs tabular-nums">
      <span className="text-neutral-500">{label} </span>
      <span className={`font-semibold ${TONE_TEXT[BAND_TONE[scoreBand(score)]]}`}>
        {missing ? MISSING_SCORE : score}
      </span>
    </span>
  );
}
