type PagesEmptyStateProps = { title: string; text: string; action: string; onAction: () => void; tone?: "neutral" | "error" };

export function PagesEmptyState({ title, text, action, onAction, tone = "neutral" }: PagesEmptyStateProps) {
  const frame = tone === "error" ? "border-red-500/40 bg-red-950/40" : "border-dashed border-surface-500 bg-surface-800";
  return (
    <div className="flex h-full items-center justify-center p-4">
      <div data-testid="pages-empty-state" data-tone={tone} className={`w-full max-w-md rounded-2xl border px-6 py-8 text-center ${frame}`}>
        <h3 className="text-base font-semibold text-neutral-100">{title}</h3>
        <p className="mt-2 break-words text-sm text-neutral-400">{text}</p>
        <button
          type="button"
          onClick={onAction}
          className="mt-4 rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white hover:bg-brand-500"
        >
          {action}
        </button>
      </div>
    </div>
  );
}

export function RerunNotice({ count, onNewAudit }: { count: number; onNewAudit: () => void }) {
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-2xl border border-amber-500/30 bg-amber-950/60 px-4 py-3">
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-amber-200">This audit predates page-level scoring</p>
        <p className="text-xs text-amber-300">
          Browse the {count} captured pages and their crawl evidence below. Exact Page ZELQ scores were not stored for this
          run, so no estimates or zero scores are shown.
        </p>
      </div>
      <button type="button" onClick={onNewAudit} className="rounded-xl bg-brand-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-brand-500">
        Run new audit
      </button>
    </div>
  );
}

type SnapshotNoteProps = { running: boolean; failed: boolean; partialCrawl: boolean; onRefresh: () => void };

export function SnapshotNote({ running, failed, partialCrawl, onRefresh }: SnapshotNoteProps) {
  if (!running && !failed && !partialCrawl) {
    return <p className="text-xs text-neutral-500">Page scores and evidence describe the selected audit snapshot, not the current live site.</p>;
  }
  const text = running
    ? "This audit is still running. The inventory is a persisted snapshot and may grow; unevaluated pages are not zero scores."
    : failed
      ? "This audit did not complete. Captured pages remain inspectable, and missing evaluations are not treated as low scores."
      : "This crawl contains scored and unavailable pages. Fetch failures remain inventory rows and are excluded from score summaries.";
  const box = failed && !running ? "border-red-500/30 bg-red-950/60 text-red-300" : "border-amber-500/30 bg-amber-950/60 text-amber-300";
  return (
    <div data-testid="snapshot-note" className={`flex flex-wrap items-center gap-3 rounded-xl border px-3 py-2 text-xs ${box}`}>
      <span className="min-w-0 flex-1">{text}</span>
      {running && (
        <button type="button" onClick={onRefresh} className="rounded-lg border border-current/40 px-2 py-1 font-medium hover:bg-black/20">
          Refresh snapshot
        </button>
      )}
    </div>
  );
}
