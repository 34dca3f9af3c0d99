import type { ReactNode } from "react";
import type { RunSummary } from "../api/types";
import { OverallDeltaChip } from "../components/OverallDeltaChip";
import { RunStatusLabel } from "../components/RunStatusLabel";
import { ScoreChip } from "../components/ScoreChip";
import { previousDoneOverall, runModeLabel } from "../lib/runs";
import { formatDateTime } from "../lib/time";

type HistoryViewProps = {
  runs: RunSummary[];
  activeRunId: number | null;
  onSelect: (runId: number) => void;
  onNewAudit: () => void;
};

function RunScores({ run, baseline }: { run: RunSummary; baseline: number | null }) {
  if (!run.scores) return <span className="text-xs text-neutral-600">Awaiting scores</span>;
  const { seo, aeo, generative, local, overall } = run.scores;
  return (
    <span className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
      <ScoreChip label="SEO" score={seo} />
      <ScoreChip label="AEO" score={aeo} />
      <ScoreChip label="GEN" score={generative} />
      <ScoreChip label="LOC" score={local} />
      <OverallDeltaChip current={overall} baseline={baseline} />
    </span>
  );
}

function RunStart({ run }: { run: RunSummary }) {
  return (
    <span className="block min-w-0">
      <span className="block text-sm text-neutral-200">{formatDateTime(run.created_at)}</span>
      <span className="block truncate text-xs text-neutral-500">
        Run #{run.id} · {runModeLabel(run)}
      </span>
    </span>
  );
}

type Entry = { run: RunSummary; baseline: number | null; active: boolean };

// The runs in the order list_runs gives (newest first); each one's overall change is against the
// next older finished run in the list.
export function HistoryView({ runs, activeRunId, onSelect, onNewAudit }: HistoryViewProps) {
  const entries: Entry[] = runs.map((run, index) => ({
    run,
    baseline: previousDoneOverall(runs, index),
    active: run.id === activeRunId,
  }));

  return (
    <div className="mx-auto w-full max-w-[72rem] space-y-4">
      <div className="flex flex-col gap-2 sm:flex-row sm:items-end">
        <div className="min-w-0 flex-1">
          <h2 className="text-lg font-semibold text-neutral-100">Audit history</h2>
          <p className="text-sm text-neutral-500">Compare health over time and reopen any previous report.</p>
        </div>
        <button type="button" onClick={onNewAudit} className="self-start text-sm font-medium text-brand-400 hover:text-brand-500 sm:self-auto">
          + Run another audit
        </button>
      </div>

      {entries.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-2xl border border-dashed border-surface-500 px-6 py-10 text-center">
          <p className="text-base font-semibold text-neutral-200">No audit history</p>
          <p className="text-sm text-neutral-500">Run an audit to establish this site&apos;s first health baseline.</p>
          <button
            type="button"
            onClick={onNewAudit}
            className="mt-2 rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white hover:bg-brand-500"
          >
            Run audit
          </button>
        </div>
      ) : (
        <>
          <HistoryTable entries={entries} onSelect={onSelect} />
          <HistoryCards entries={entries} onSelect={onSelect} />
        </>
      )}
    </div>
  );
}

const GRID = "grid grid-cols-[minmax(0,1fr)_110px_minmax(0,1.2fr)_28px] items-center gap-3";

function EntryButton({ entry, onSelect, className, children }: { entry: Entry; onSelect: (id: number) => void; className: string; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-current={entry.active ? "true" : undefined}
      data-run-id={entry.run.id}
      onClick={() => onSelect(entry.run.id)}
      className={`${className} w-full text-left transition-colors duration-150 ${entry.active ? "bg-brand-500/10" : "hover:bg-surface-700"}`}
    >
      {children}
    </button>
  );
}

// From 1024 px: a framed table.
function HistoryTable({ entries, onSelect }: { entries: Entry[]; onSelect: (id: number) => void }) {
  return (
    <div data-testid="history-table" className="hidden overflow-hidden rounded-2xl border border-surface-600 bg-surface-800 lg:block">
      <div className={`${GRID} border-b border-surface-600 px-4 py-2 text-[11px] font-semibold uppercase tracking-wide text-neutral-500`}>
        <span>Run</span>
        <span>Status</span>
        <span>Scores</span>
        <span />
      </div>
      <ul className="divide-y divide-surface-600">
        {entries.map((entry) => (
          <li key={entry.run.id}>
            <EntryButton entry={entry} onSelect={onSelect} className={`${GRID} px-4 py-3`}>
              <RunStart run={entry.run} />
              <RunStatusLabel status={entry.run.status} />
              <RunScores run={entry.run} baseline={entry.baseline} />
              <span aria-hidden="true" className="text-right text-lg text-neutral-600">
                ›
              </span>
            </EntryButton>
          </li>
        ))}
      </ul>
    </div>
  );
}

// Below 1024 px: a stack of cards.
function HistoryCards({ entries, onSelect }: { entries: Entry[]; onSelect: (id: number) => void }) {
  return (
    <ul data-testid="history-cards" className="space-y-2 lg:hidden">
      {entries.map((entry) => (
        <li key={entry.run.id}>
          <EntryButton
            entry={entry}
            onSelect={onSelect}
            className={`block rounded-xl border px-4 py-3 ${entry.active ? "border-brand-500" : "border-surface-600 bg-surface-800"}`}
          >
            <span className="flex items-start gap-3">
              <RunStart run={entry.run} />
              <span className="ml-auto shrink-0">
                <RunStatusLabel status={entry.run.status} />
              </span>
            </span>
            <span className="mt-2 block">
              <RunScores run={entry.run} baseline={entry.baseline} />
            </span>
          </EntryButton>
        </li>
      ))}
    </ul>
  );
}
