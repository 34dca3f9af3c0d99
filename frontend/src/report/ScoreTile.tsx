import { ScoreRing } from "../components/ScoreRing";

type ScoreTileProps = { label: string; score: number | null; size?: number };

export function ScoreTile({ label, score, size = 96 }: ScoreTileProps) {
  return (
    <div className="flex items-center justify-center rounded-2xl border border-surface-600 bg-surface-800 p-4">
      <ScoreRing label={label} score={score} size={size} />
    </div>
  );
}
