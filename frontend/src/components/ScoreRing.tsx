import { MISSING_SCORE } from "../lib/scoreBands";

type ScoreRingProps = {
  label: string;
  score: number | null;
  size?: number;
  strokeWidth?: number;
};

const TRACK = "#1a1a24";

export function ringColour(score: number | null): string {
  if (score === null) return "#2c2c3a";
  if (score >= 80) return "#22c55e";
  if (score >= 60) return "#f59e0b";
  return "#ef4444";
}

// A circular gauge: the arc starts at twelve o'clock and sweeps clockwise to the score's share of
// the circle. The number in the middle is the score as received; only the arc is clamped.
export function ScoreRing({ label, score, size = 96, strokeWidth = 8 }: ScoreRingProps) {
  const radius = (size - strokeWidth) / 2;
  const centre = size / 2;
  const circumference = 2 * Math.PI * radius;
  const fraction = score === null ? 0 : Math.min(100, Math.max(0, score)) / 100;
  const colour = ringColour(score);
  const large = size >= 112;

  return (
    <div className="flex flex-col items-center gap-1.5" data-testid="score-ring" data-label={label}>
      <div className="relative" style={{ width: size, height: size }}>
        <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true" style={{ transform: "rotate(-90deg)" }}>
          <circle cx={centre} cy={centre} r={radius} fill="none" stroke={TRACK} strokeWidth={strokeWidth} />
          <circle
            data-testid="score-arc"
            cx={centre}
            cy={centre}
            r={radius}
            fill="none"
            stroke={colour}
            strokeWidth={strokeWidth}
            strokeDasharray={circumference}
            strokeDashoffset={circumference * (1 - fraction)}
            // A round cap on an arc of length zero would still draw a dot.
            strokeLinecap={fraction > 0 ? "round" : "butt"}
            style={{ transition: "stroke-dashoffset 0.6s ease" }}
          />
        </svg>
        <span
          className="absolute inset-0 flex items-center justify-center font-bold tabular-nums"
          style={{ color: colour, fontSize: large ? "1.875rem" : "1.5rem" }}
        >
          {score === null ? MISSING_SCORE : score}
        </span>
      </div>
      <span className="font-medium uppercase tracking-wide text-neutral-500" style={{ fontSize: large ? 11 : 10 }}>
        {label}
      </span>
    </div>
  );
}
