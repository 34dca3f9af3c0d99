import { useCallback, useMemo, useRef, useState } from "react";
import { ApiClient } from "../api/client";
import { isTerminalStatus } from "../api/status";
import type { Finding, PageRow, RunSummary } from "../api/types";
import { useElementSize } from "../hooks/useElementSize";
import { useKeyedState } from "../hooks/useKeyedState";
import { usePolledCommand } from "../hooks/usePolledCommand";
import { useRunPages, type RunPagesState } from "../hooks/useRunPages";
import { PageScorecard } from "./scorecard/PageScorecard";
import { defaultSelection } from "./defaultSelection";
import { pageColumnFlags, pageGridTemplate } from "./pageColumns";
import { filterPages, NO_PAGE_FILTERS, type PageFilters } from "./pageFilters";
import { PageFilterBar } from "./PageFilterBar";
import { PagesEmptyState, RerunNotice, SnapshotNote } from "./PageNotices";
import { DEFAULT_SORT, nextSort, sortPages, type PageSort, type SortKey } from "./pageSort";
import { PagesSummaryCards } from "./PagesSummaryCards";
import { PageTable } from "./PageTable";

type PagesViewProps = {
  runId: number | null;
  run: RunSummary | null;
  onNewAudit: () => void;
};

type RunState = { failed: boolean; running: boolean };

function runState(run: RunSummary | null): RunState {
  if (!run) return { failed: false, running: false };
  const { status } = run;
  const failed = typeof status === "object" && status !== null && "Failed" in status;
  return { failed, running: !isTerminalStatus(status) };
}

// The Pages tab: every page the run captured, with its scorecard beside it.
export function PagesView({ runId, run, onNewAudit }: PagesViewProps) {
  const pages = useRunPages(runId);
  const state = runState(run);

  if (runId === null) {
    return (
      <PagesEmptyState
        title="No audit selected"
        text="Select an audit run to inspect its page-level ZELQ snapshot."
        action="Run an audit"
        onAction={onNewAudit}
      />
    );
  }
  if (pages.error !== null) {
    return (
      <PagesEmptyState
        tone="error"
        title="Page evaluations could not be loaded"
        text={pages.error}
        action="Try again"
        onAction={() => void pages.refresh()}
      />
    );
  }
  if (!pages.loaded) {
    return <p className="flex h-full items-center justify-center text-sm text-neutral-500">Loading page evaluations…</p>;
  }
  if (pages.empty) {
    return (
      <PagesEmptyState
        tone={state.failed ? "error" : "neutral"}
        title={state.failed ? "The audit ended before any pages were captured" : "No pages captured"}
        text={
          state.running
            ? "This audit has not persisted a page yet. Refresh as the crawl progresses."
            : "This run has no page inventory to evaluate."
        }
        action={state.running ? "Refresh" : "Run new audit"}
        onAction={state.running ? () => void pages.refresh() : onNewAudit}
      />
    );
  }
  // A fresh inventory per run: selection, search, filters, sort and scroll start over.
  return <PagesInventory key={runId} runId={runId} pages={pages} state={state} onNewAudit={onNewAudit} />;
}

type FindingsState = { list: Finding[]; loading: boolean; error: boolean };
const NO_FINDINGS: FindingsState = { list: [], loading: false, error: false };
const LOADING_FINDINGS: FindingsState = { list: [], loading: true, error: false };

type PagesInventoryProps = { runId: number; pages: RunPagesState; state: RunState; onNewAudit: () => void };

function PagesInventory({ runId, pages, state, onNewAudit }: PagesInventoryProps) {
  const { pages: rows, summary } = pages;
  const [selectedId, setSelectedId] = useState<number | null>(() => defaultSelection(rows, summary, null));
  const [search, setSearch] = useState("");
  const [filters, setFilters] = useState<PageFilters>(NO_PAGE_FILTERS);
  const [sort, setSort] = useState<PageSort>(DEFAULT_SORT);
  const [scrollOffset, setScrollOffset] = useState(0);

  const section = useRef<HTMLDivElement>(null);
  const { width } = useElementSize(section);
  const columns = useMemo(() => pageColumnFlags(width), [width]);
  const gridTemplate = useMemo(() => pageGridTemplate(columns), [columns]);

  // Sorting follows only the rows and the sort; typing in the search re-filters the sorted list.
  const sorted = useMemo(() => sortPages(rows, sort), [rows, sort]);
  const visible = useMemo(() => filterPages(sorted, search, filters), [sorted, search, filters]);

  // New rows (a reload) keep the selection while its page is still there; this is settled during
  // the render that brings them, before anything is shown with a stale selection.
  const [selectionRows, setSelectionRows] = useState({ rows, summary });
  if (selectionRows.rows !== rows || selectionRows.summary !== summary) {
    setSelectionRows({ rows, summary });
    setSelectedId(defaultSelection(rows, summary, selectedId));
  }

  const selectedRow = useMemo(() => rows.find((row) => row.id === selectedId) ?? null, [rows, selectedId]);

  // A reply for a page that is no longer selected (or for an older row object) is dropped.
  const hasFindings = selectedRow !== null && selectedRow.finding_count > 0;
  const [findings, setFindings] = useKeyedState<FindingsState>(selectedRow, hasFindings ? LOADING_FINDINGS : NO_FINDINGS);
  const loadFindings = useCallback(
    () => ApiClient.audit.getPageFindings(runId, (selectedRow as PageRow).id),
    [runId, selectedRow],
  );
  usePolledCommand({
    call: hasFindings ? loadFindings : null,
    onReply: (list) => setFindings({ list, loading: false, error: false }),
    onFailure: () => setFindings({ list: [], loading: false, error: true }),
  });

  const changeSearch = (text: string) => {
    setSearch(text);
    setScrollOffset(0);
  };
  const changeFilters = (change: Partial<PageFilters>) => {
    setFilters((currentFilters) => ({ ...currentFilters, ...change }));
    setScrollOffset(0);
  };
  const clearFilters = () => {
    setSearch("");
    setFilters(NO_PAGE_FILTERS);
    setScrollOffset(0);
  };
  const changeSort = useCallback((key: SortKey) => {
    setSort((current) => nextSort(current, key));
    setScrollOffset(0);
  }, []);

  const selectedHidden = selectedRow !== null && !visible.includes(selectedRow);

  return (
    <div className="flex flex-col gap-3 lg:h-full lg:min-h-0">
      {pages.requiresRerun && summary && <RerunNotice count={summary.total_pages} onNewAudit={onNewAudit} />}
      <SnapshotNote
        running={state.running}
        failed={state.failed}
        partialCrawl={pages.partialCrawl}
        onRefresh={() => void pages.refresh()}
      />
      {summary && <PagesSummaryCards summary={summary} pages={rows} onSelect={setSelectedId} />}
      <div className="grid gap-4 lg:min-h-0 lg:flex-1 lg:grid-cols-[minmax(0,1.55fr)_minmax(280px,0.75fr)]">
        <div ref={section} className="flex min-h-[320px] flex-col gap-2 lg:min-h-0">
          <PageFilterBar
            search={search}
            filters={filters}
            shown={visible.length}
            total={rows.length}
            onSearch={changeSearch}
            onFilters={changeFilters}
          />
          {selectedHidden && (
            <p className="flex items-center gap-3 rounded-lg border border-amber-500/30 bg-amber-950/60 px-3 py-1.5 text-xs text-amber-300">
              <span className="flex-1">Selected page is hidden by the current filters.</span>
              <button type="button" onClick={clearFilters} className="font-semibold text-amber-200 hover:text-amber-100">
                Clear filters
              </button>
            </p>
          )}
          <div className="flex h-[420px] min-h-[320px] flex-col lg:h-auto lg:min-h-0 lg:flex-1">
            <PageTable
              rows={visible}
              selectedId={selectedId}
              sort={sort}
              scrollOffset={scrollOffset}
              columns={columns}
              gridTemplate={gridTemplate}
              onScrolled={setScrollOffset}
              onSelect={setSelectedId}
              onSort={changeSort}
            />
          </div>
        </div>
        <aside aria-label="Page scorecard" className="min-w-0 lg:min-h-0 lg:overflow-y-auto">
          <PageScorecard
            page={selectedRow}
            findings={findings.list}
            findingsLoading={findings.loading}
            findingsError={findings.error}
          />
        </aside>
      </div>
    </div>
  );
}
