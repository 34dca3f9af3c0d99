import { useMemo, useState } from "react";
import type { Finding, RunSummary } from "../api/types";
import { ActionExportDialog } from "../dialogs/action-export/ActionExportDialog";
import { FilterSelect } from "../components/FilterSelect";
import { FindingCard } from "../components/FindingCard";
import { EFFORT_OPTIONS, SEVERITY_OPTIONS } from "../playbook/filterOptions";
import { passesFilters, sortByPriority } from "../playbook/playbook";
import { ALL_FILTERS, type ActionFilters } from "../playbook/types";
import { actionCounts, CATEGORY_CHIPS, PAGE_SIZE } from "./actionList";

type ActionPlanSectionProps = { run: RunSummary; findings: readonly Finding[] };

// The run's findings as actions: priority order, three filters, 100 cards at a time. The sort
// follows the findings only and the filtering the filters, so paging and other state changes
// reuse both.
export function ActionPlanSection({ run, findings }: ActionPlanSectionProps) {
  const [filters, setFilters] = useState<ActionFilters>(ALL_FILTERS);
  const [shown, setShown] = useState(PAGE_SIZE);
  const [exportOpen, setExportOpen] = useState(false);

  const ranked = useMemo(() => sortByPriority(findings), [findings]);
  const filtered = useMemo(() => ranked.filter((finding) => passesFilters(finding, filters)), [ranked, filters]);
  const counts = useMemo(() => actionCounts(findings), [findings]);

  const changeFilters = (change: Partial<ActionFilters>) => {
    setFilters((current) => ({ ...current, ...change }));
    setShown(PAGE_SIZE);
  };

  const hasFindings = findings.length > 0;
  const remaining = filtered.length - shown;

  return (
    <section aria-labelledby="action-plan-heading" className="space-y-3">
      <div className="flex flex-wrap items-center gap-3">
        <h3 id="action-plan-heading" className="text-base font-semibold text-neutral-100">
          Action plan
        </h3>
        {hasFindings && (
          <>
            <span data-testid="severity-counts" className="text-xs text-neutral-500 tabular-nums">
              {counts.critical} critical · {counts.warning} warnings
            </span>
            <button
              type="button"
              onClick={() => setExportOpen(true)}
              className="ml-auto rounded-xl border border-brand-500/40 px-3 py-1.5 text-xs font-semibold text-brand-400 hover:bg-brand-950"
            >
              Copy actions
            </button>
          </>
        )}
      </div>

      {hasFindings && (
        <div className="flex flex-wrap items-center gap-2">
          {CATEGORY_CHIPS.map(({ value, label }) => {
            const count = counts.byCategory.get(value) ?? 0;
            if (value !== "All" && count === 0) return null;
            const chosen = filters.category === value;
            return (
              <button
                key={value}
                type="button"
                aria-pressed={chosen}
                onClick={() => changeFilters({ category: value })}
                className={`rounded-full border px-3 py-1 text-xs tabular-nums ${
                  chosen
                    ? "border-brand-500 bg-brand-950 text-brand-400"
                    : "border-surface-600 text-neutral-400 hover:text-neutral-200"
                }`}
              >
                {label} {count}
              </button>
            );
          })}
          <span className="ml-auto flex gap-2">
            <FilterSelect
              label="Filter actions by severity"
              value={filters.severity}
              options={SEVERITY_OPTIONS}
              onChange={(severity) => changeFilters({ severity })}
            />
            <FilterSelect
              label="Filter actions by effort"
              value={filters.effort}
              options={EFFORT_OPTIONS}
              onChange={(effort) => changeFilters({ effort })}
            />
          </span>
        </div>
      )}

      {!hasFindings ? (
        <p className="rounded-xl border border-surface-600 bg-surface-800 px-4 py-6 text-center text-sm text-neutral-500">
          {run.status === "Done" ? "No findings recorded." : "Findings appear here as the audit runs."}
        </p>
      ) : filtered.length === 0 ? (
        <p className="rounded-xl border border-surface-600 px-4 py-6 text-center text-sm text-neutral-500">
          No actions match the current filters.
        </p>
      ) : (
        <div className="space-y-2">
          {filtered.slice(0, shown).map((finding) => (
            <FindingCard key={finding.id} finding={finding} />
          ))}
          {remaining > 0 && (
            <button
              type="button"
              onClick={() => setShown((count) => count + PAGE_SIZE)}
              className="w-full rounded-xl border border-surface-600 py-2.5 text-sm text-neutral-300 hover:bg-surface-700"
            >
              Show 100 more · {remaining} remaining
            </button>
          )}
        </div>
      )}

      {exportOpen && (
        <ActionExportDialog run={run} findings={findings} initialFilters={filters} onClose={() => setExportOpen(false)} />
      )}
    </section>
  );
}
