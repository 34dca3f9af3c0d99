import type { RunComparison } from "../api/types";
import { MISSING_SCORE } from "../lib/scoreBands";
import { formatShortDate } from "../lib/time";
import { formatSigned } from "./format";

export function DeltaChip({ label, value }: { label: string; value: number | null }) {
  const tone =
    value === null ? "text-neutral-600" : value > 0 ? "text-green-400" : value < 0 ? "text-red-400" : "text-neutral-500";
  return (
    <span className="rounded-lg border border-surface-600 bg-surface-900/40 px-2 py-1 text-xs tabular-nums">
      <span className="text-neutral-500">{label} </span>
      <span className={`font-semibold ${tone}`}>{value === null ? MISSING_SCORE : formatSigned(value)}</span>
    </span>
  );
}

export function ComparisonStrip({ comparison }: { comparison: RunComparison }) {
  const { score_delta: delta, pages_delta: pages } = comparison;
  return (
    <section aria-label="Since prior audit" className="flex flex-wrap items-center gap-3 rounded-2xl border border-surface-600 bg-surface-800 px-4 py-3">
      <div className="mr-2">
        <p className="text-[10px] font-semibold uppercase tracking-wider text-neutral-400">Since prior audit</p>
        <p className="text-xs text-neutral-500">
          Run #{comparison.baseline_run_id} · {formatShortDate(comparison.baseline_created_at)}
        </p>
      </div>
      <div className="flex flex-wrap gap-2">
        <DeltaChip label="Overall" value={delta.overall} />
        <DeltaChip label="SEO" value={delta.seo} />
        <DeltaChip label="AEO" value={delta.aeo} />
        <DeltaChip label="Gen" value={delta.generative} />
        <DeltaChip label="Local" value={delta.local} />
      </div>
      <div className="ml-auto text-right text-xs tabular-nums">
        <p>
          <span className="text-green-400">{comparison.resolved_findings.length} resolved</span>
          <span className="text-neutral-500"> · </span>
          <span className="text-amber-400">{comparison.new_findings.length} new</span>
        </p>
        <p className="text-neutral-500">{pages === 0 ? "Same page coverage" : `${formatSigned(pages)} pages in scope`}</p>
      </div>
    </section>
  );
}
