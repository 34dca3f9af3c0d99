import { useState } from "react";
import type { RunSummary } from "../api/types";
import { DomainLookupDialog } from "../dialogs/domain-lookup/DomainLookupDialog";
import { NewAuditDialog } from "../dialogs/new-audit/NewAuditDialog";
import { useAuthSession } from "../hooks/useAuthSession";
import { useEscapeKey } from "../hooks/useEscapeKey";
import { useRuns } from "../hooks/useRuns";
import { useSites } from "../hooks/useSites";
import { reconcileSelection } from "../lib/siteSelection";
import { MobileHeader } from "./MobileHeader";
import { Sidebar } from "./Sidebar";
import { SiteWorkspace } from "./SiteWorkspace";
import { StatusBar } from "./StatusBar";
import { WelcomeView } from "./WelcomeView";

// The root view: holds the page-wide data, decides the active site and run, and opens the dialogs.
export function AppShell() {
  const { sites, loading, error, refresh: refreshSites } = useSites();
  const auth = useAuthSession();
  const [activeSiteId, setActiveSiteId] = useState<number | null>(null);
  const [activeRunId, setActiveRunId] = useState<number | null>(null);
  const { runs, refresh: refreshRuns } = useRuns(activeSiteId);
  // Set from a run's creation until the sites list loaded after it has arrived, so that a list
  // loaded before it (which may lack the run's new site) does not move the selection away.
  const [awaitingCreatedSite, setAwaitingCreatedSite] = useState(false);
  const [newAuditUrl, setNewAuditUrl] = useState<string | null>(null);
  const [domainLookupOpen, setDomainLookupOpen] = useState(false);
  const [mobileOpen, setMobileOpen] = useState(false);

  // Settled during the render that brings a new sites list, so nothing is drawn for a site that
  // is no longer there; the rule answers null once the selection fits the list.
  const reconciled = reconcileSelection(sites, activeSiteId, awaitingCreatedSite);
  if (reconciled !== null) {
    setActiveSiteId(reconciled.activeSiteId);
    setActiveRunId(reconciled.activeRunId);
  }

  useEscapeKey(() => setMobileOpen(false), mobileOpen);

  const activeSite = sites.find((site) => site.id === activeSiteId) ?? null;
  const siteRuns = runs.filter((run) => run.target_id === activeSiteId);

  const selectSite = (siteId: number) => {
    const site = sites.find((candidate) => candidate.id === siteId);
    setActiveSiteId(siteId);
    setActiveRunId(site?.latest_run_id ?? null);
  };

  const handleRunCreated = async (run: RunSummary) => {
    setNewAuditUrl(null);
    setActiveSiteId(run.target_id);
    setActiveRunId(run.id);
    setAwaitingCreatedSite(true);
    // The runs of a newly active site load as soon as it becomes active; a re-audited site's runs
    // are reloaded here.
    const runsReload = run.target_id === activeSiteId ? refreshRuns() : Promise.resolve();
    await Promise.all([refreshSites(), runsReload]);
    setAwaitingCreatedSite(false);
  };

  return (
    <div className="flex h-dvh overflow-hidden bg-surface-900 text-neutral-100">
      <Sidebar
        sites={sites}
        activeSiteId={activeSiteId}
        loading={loading}
        error={error}
        mobileOpen={mobileOpen}
        authSession={auth.session}
        authBusy={auth.busy}
        authStatus={auth.status}
        authError={auth.error}
        onMobileClose={() => setMobileOpen(false)}
        onSelectSite={selectSite}
        onNewAudit={() => setNewAuditUrl("")}
        onDomainLookup={() => setDomainLookupOpen(true)}
        onSignIn={() => void auth.signIn()}
        onSignOut={() => void auth.signOut()}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <MobileHeader site={activeSite} onOpenNav={() => setMobileOpen(true)} />
        <main className="min-h-0 flex-1">
          {activeSite ? (
            <SiteWorkspace
              key={activeSite.id}
              site={activeSite}
              runs={siteRuns}
              activeRunId={activeRunId}
              onSelectRun={setActiveRunId}
              onNewAudit={() => setNewAuditUrl(activeSite.root_url)}
            />
          ) : (
            <WelcomeView
              loading={loading}
              error={error}
              onNewAudit={() => setNewAuditUrl("")}
              onOpenNav={() => setMobileOpen(true)}
            />
          )}
        </main>
        <StatusBar />
      </div>
      {newAuditUrl !== null && (
        <NewAuditDialog
          initialUrl={newAuditUrl}
          onClose={() => setNewAuditUrl(null)}
          onCreated={(run) => void handleRunCreated(run)}
        />
      )}
      {domainLookupOpen && (
        <DomainLookupDialog initialDomain={activeSite?.hostname ?? ""} onClose={() => setDomainLookupOpen(false)} />
      )}
    </div>
  );
}
