import { useState } from "react";
import type { AuthSessionView, SiteSummary } from "../api/types";
import { AccountPanel } from "./AccountPanel";
import { AppIcon } from "./AppIcon";
import { SiteList } from "./SiteList";

type SidebarProps = {
  sites: SiteSummary[];
  activeSiteId: number | null;
  loading: boolean;
  error: string | null;
  mobileOpen: boolean;
  authSession: AuthSessionView;
  authBusy: boolean;
  authStatus: string | null;
  authError: string | null;
  onMobileClose: () => void;
  onSelectSite: (siteId: number) => void;
  onNewAudit: () => void;
  onDomainLookup: () => void;
  onSignIn: () => void;
  onSignOut: () => void;
};

// Part of the row from 1024 px; below that a drawer that slides in from the left edge.
export function Sidebar(props: SidebarProps) {
  const [filterText, setFilterText] = useState("");
  const { mobileOpen, onMobileClose } = props;

  // Each sidebar action also closes the drawer on narrow screens.
  const andClose = (action: () => void) => () => {
    action();
    onMobileClose();
  };

  return (
    <>
      {mobileOpen && (
        <button
          type="button"
          aria-label="Close navigation"
          onClick={onMobileClose}
          className="fixed inset-0 z-30 bg-black/60 lg:hidden"
        />
      )}
      <aside
        aria-label="Sites"
        data-open={mobileOpen}
        className={`safe-top fixed inset-y-0 left-0 z-40 flex w-[min(288px,88vw)] flex-col border-r border-surface-600 bg-surface-800 transition-transform duration-200 ease-out lg:static lg:z-auto lg:w-[284px] lg:shrink-0 lg:translate-x-0 ${
          mobileOpen ? "translate-x-0" : "-translate-x-full"
        }`}
      >
        <div className="flex items-center gap-3 px-4 pt-4">
          <AppIcon className="h-9 w-9 rounded-xl" />
          <div className="min-w-0">
            <h1 className="text-base font-bold text-neutral-100">Zelqor</h1>
            <p className="truncate text-[11px] text-neutral-500">Search visibility, audited &amp; actioned</p>
          </div>
        </div>

        <div className="space-y-2 px-4 pt-4">
          <button
            type="button"
            onClick={andClose(props.onNewAudit)}
            className="flex w-full items-center justify-center gap-2 rounded-xl bg-brand-600 px-3 py-2.5 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500"
          >
            <span aria-hidden="true" className="text-lg leading-none">
              +
            </span>
            New audit
          </button>
          <button
            type="button"
            onClick={andClose(props.onDomainLookup)}
            className="w-full rounded-xl border border-surface-500 px-3 py-2 text-sm text-neutral-300 transition-colors duration-150 hover:bg-surface-700"
          >
            Domain lookup
          </button>
        </div>

        <div className="px-4 pt-5">
          <div className="flex items-center justify-between">
            <h2 className="text-[10px] font-semibold uppercase tracking-wider text-neutral-500">Sites</h2>
            <span data-testid="site-count" className="text-[10px] tabular-nums text-neutral-500">
              {props.sites.length}
            </span>
          </div>
          <label className="mt-2 flex items-center gap-2 rounded-lg border border-surface-600 bg-surface-900 px-2.5 focus-within:border-brand-500">
            <span aria-hidden="true" className="text-neutral-500">
              ⌕
            </span>
            <input
              type="search"
              value={filterText}
              onChange={(event) => setFilterText(event.target.value)}
              placeholder="Filter sites"
              className="w-full bg-transparent py-1.5 text-sm text-neutral-200 outline-none placeholder:text-neutral-600"
            />
          </label>
        </div>

        <SiteList
          sites={props.sites}
          filterText={filterText}
          activeSiteId={props.activeSiteId}
          loading={props.loading}
          error={props.error}
          onSelectSite={(siteId) => {
            props.onSelectSite(siteId);
            onMobileClose();
          }}
        />

        <AccountPanel
          session={props.authSession}
          busy={props.authBusy}
          status={props.authStatus}
          error={props.authError}
          onSignIn={props.onSignIn}
          onSignOut={props.onSignOut}
        />
        <p className="safe-bottom px-4 pt-3 text-center text-[10px] text-neutral-600">
          Private &amp; secure · workspace data stays on this device
        </p>
      </aside>
    </>
  );
}
