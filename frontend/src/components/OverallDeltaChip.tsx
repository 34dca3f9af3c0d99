import { TONE_TEXT } from "../lib/tones";

type OverallDeltaChipProps = { current: number; baseline: number | null | undefined };

function deltaText(delta: number): string {
  return delta > 0 ? `+${delta}` : String(delta);
}

export function OverallDeltaChip({ current, baseline }: OverallDeltaChipProps) {
  const delta = baseline === null || baseline === undefined ? null : current - baseline;
  const tone = delta === null || delta === 0 ? "grey" : delta > 0 ? "green" : "red";
  return (
    <span className="inline-flex items-baseline gap-1 text-xs tabular-nums">
      <span className="text-neutral-300">ALL {current}</span>
      {delta !== null && <span className={`font-semibold ${TONE_TEXT[tone]}`}>{deltaText(delta)}</span>}
    </span>
  );
}
