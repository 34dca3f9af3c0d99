import { useMemo, useState } from "react";
import type { Finding, PageScores } from "../api/types";
import { playbookFor } from "../playbook/playbook";
import { pathTo90 } from "./pathTo90";

type PathTo90PanelProps = {
  scores: PageScores;
  findings: readonly Finding[];
  localApplicable: boolean;
  siteAudit: boolean;
};

const NO_FINDINGS =
  "No deterministic findings were recorded. Validate real-user performance, indexing, citations, local outcomes, and conversions before treating the work as complete.";

export function PathTo90Panel({ scores, findings, localApplicable, siteAudit }: PathTo90PanelProps) {
  const [coverageOpen, setCoverageOpen] = useState(false);
  const { checks, passedCount, quickWins, topSequence } = useMemo(
    () => pathTo90({ findings, localApplicable, siteAudit }),
    [findings, localApplicable, siteAudit],
  );

  return (
    <section aria-label="Path to 90+" className="rounded-2xl border border-surface-600 bg-gradient-to-br from-brand-950/40 to-surface-800/50 p-4">
      <div className="grid gap-4 lg:grid-cols-[180px_minmax(0,1fr)_180px]">
        <div>
          <p className="text-[10px] font-semibold uppercase tracking-wider text-brand-400">Path to 90+</p>
          <p className="mt-2 tabular-nums">
            <span className="text-4xl font-bold text-neutral-100">{scores.overall}</span>
            <span className="text-sm text-neutral-500"> / 100</span>
          </p>
          <p className="mt-1 text-xs text-neutral-500">Current measured baseline</p>
        </div>

        <div className="min-w-0">
          <div className="flex items-baseline gap-3">
            <h3 className="text-sm font-semibold text-neutral-100">Highest-leverage sequence</h3>
            <span data-testid="quick-wins" className="ml-auto text-xs text-neutral-400 tabular-nums">
              {quickWins} high-impact quick {quickWins === 1 ? "win" : "wins"}
            </span>
          </div>
          {topSequence.length === 0 ? (
            <p className="mt-3 text-sm text-green-400">{NO_FINDINGS}</p>
          ) : (
            <ol className="mt-3 space-y-2">
              {topSequence.map((finding, index) => {
                const entry = playbookFor(finding);
                return (
                  <li key={finding.id} className="flex items-center gap-2 text-sm">
                    <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-brand-950 text-[10px] font-bold text-brand-400">
                      {index + 1}
                    </span>
                    <span className="min-w-0 flex-1 truncate text-neutral-200">{finding.title}</span>
                    <span className="shrink-0 text-[11px] text-neutral-500">
                      {entry.impact} · {entry.effort}
                    </span>
                  </li>
                );
              })}
            </ol>
          )}
        </div>

        <div className="rounded-xl border border-surface-600 bg-surface-900/40 p-3">
          <p className="tabular-nums">
            <span data-testid="checks-passed" className="text-3xl font-bold text-green-400">
              {passedCount}
            </span>
            <span data-testid="checks-applicable" className="float-right mt-3 text-xs text-neutral-500">
              of {checks.length}
            </span>
          </p>
          <p className="text-xs text-neutral-500">Checks without findings</p>
          <button
            type="button"
            onClick={() => setCoverageOpen((open) => !open)}
            className="mt-2 text-xs font-medium text-brand-400 hover:text-brand-500"
          >
            {coverageOpen ? "Hide coverage" : "Review coverage"}
          </button>
        </div>
      </div>

      {coverageOpen && (
        <ul aria-label="Check coverage" className="mt-4 grid gap-2 sm:grid-cols-2 xl:grid-cols-3">
          {checks.map(({ entry, passed }) => (
            <li key={entry.code} className="flex items-center gap-2 rounded-lg bg-surface-900/40 px-3 py-2 text-xs">
              <span className={passed ? "text-green-400" : "font-black text-amber-400"}>
                {passed ? "✓" : "!"}
              </span>
              <span className="min-w-0 flex-1 truncate text-neutral-200">{entry.label}</span>
              <span className="shrink-0 text-[10px] uppercase text-neutral-500">{entry.category}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
