import { useState } from "react";
import type { RunSummary, SiteSummary } from "../api/types";
import { SiteStatusBadge } from "../components/SiteStatusBadge";
import { HistoryView } from "../history/HistoryView";
import { PagesView } from "../inventory/PagesView";
import { LinkIntelligenceView } from "../links/LinkIntelligenceView";
import { RunReport } from "../report/RunReport";
import { workspacePanelId, workspaceTabId, WorkspaceTabs, type WorkspaceTab } from "./WorkspaceTabs";

type SiteWorkspaceProps = {
  site: SiteSummary;
  runs: RunSummary[];
  activeRunId: number | null;
  // For the history tab's run list, which chooses the run the overview shows.
  onSelectRun: (runId: number) => void;
  onNewAudit: () => void;
};

// The frame of one site. The shell gives it a fresh instance per site, so a new site starts on the
// overview tab.
export function SiteWorkspace({ site, runs, activeRunId, onSelectRun, onNewAudit }: SiteWorkspaceProps) {
  const [tab, setTab] = useState<WorkspaceTab>("overview");
  const shownRunId = activeRunId ?? site.latest_run_id;
  const scrollsInside = tab === "pages" ? "overflow-y-auto lg:overflow-hidden" : "overflow-y-auto";

  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="flex items-center gap-4 border-b border-surface-600 bg-surface-800/70 px-4 py-3 backdrop-blur-[8px]">
        <div className="hidden min-w-0 flex-1 lg:block">
          <div className="flex items-center gap-2">
            <h2 className="truncate text-lg font-semibold text-neutral-100">{site.hostname}</h2>
            <SiteStatusBadge status={site.latest_status} />
          </div>
          <p data-selectable className="truncate text-xs text-neutral-500">
            {site.root_url}
          </p>
        </div>
        <button
          type="button"
          onClick={onNewAudit}
          className="w-full rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 sm:ml-auto sm:w-auto"
        >
          Run new audit
        </button>
      </header>
      <WorkspaceTabs active={tab} runCount={runs.length} onSelect={setTab} />
      <section
        role="tabpanel"
        id={workspacePanelId(tab)}
        aria-labelledby={workspaceTabId(tab)}
        data-testid="workspace-content"
        data-run-id={shownRunId ?? ""}
        className={`min-h-0 flex-1 p-4 ${scrollsInside}`}>
        {tab === "overview" && <RunReport runId={shownRunId} />}
        {tab === "history" && (
          <HistoryView
            runs={runs}
            activeRunId={shownRunId}
            onSelect={(runId) => {
              onSelectRun(runId);
              setTab("overview");
            }}
            onNewAudit={onNewAudit}
          />
        )}
        {tab === "pages" && (
          <PagesView runId={shownRunId} run={runs.find((run) => run.id === shownRunId) ?? null} onNewAudit={onNewAudit} />
        )}
        {tab === "links" && <LinkIntelligenceView site={site} />}
      </section>
    </div>
  );
}
