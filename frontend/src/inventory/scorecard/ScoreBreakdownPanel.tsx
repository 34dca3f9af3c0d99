import type { ScoreBreakdown } from "../../api/types";
import { BAND_TONE, scoreBand } from "../../lib/scoreBands";
import { TONE_DOT, TONE_TEXT } from "../../lib/tones";
import { BREAKDOWN_GROUPS } from "./scorecard";

function BreakdownRow({ label, value }: { label: string; value: number | null }) {
  const tone = BAND_TONE[scoreBand(value)];
  return (
    <div data-testid="breakdown-row" className="flex items-center gap-1.5 text-[11px]">
      {/* Beside the table the column is narrow: a long label wraps rather than losing its end. */}
      <span className="min-w-0 flex-1 break-words leading-tight text-neutral-400">{label}</span>
      <span className={`w-7 shrink-0 text-right font-semibold tabular-nums ${TONE_TEXT[tone]}`}>{value === null ? "N/A" : value}</span>
      <span className="h-1.5 w-8 shrink-0 overflow-hidden rounded-full bg-surface-700">
        <span
          data-testid="breakdown-bar"
          className={`block h-full rounded-full ${TONE_DOT[tone]}`}
          style={{ width: `${value === null ? 0 : Math.min(100, Math.max(0, value))}%` }}
        />
      </span>
    </div>
  );
}

export function ScoreBreakdownPanel({ breakdown }: { breakdown: ScoreBreakdown }) {
  return (
    <div className="mt-4 grid gap-x-4 gap-y-3 sm:grid-cols-2">
      {BREAKDOWN_GROUPS.map((group) => (
        <section key={group.label} aria-label={`${group.label} breakdown`} className="space-y-1.5">
          <h4 className="text-[10px] font-semibold uppercase tracking-wider text-neutral-500">{group.label}</h4>
          {group.rows.map(([label, key]) => (
            <BreakdownRow key={key} label={label} value={breakdown[key]} />
          ))}
        </section>
      ))}
    </div>
  );
}
