import type { SiteSummary } from "../api/types";
import { filterSites } from "../lib/sites";
import { SiteRow } from "./SiteRow";

type SiteListProps = {
  sites: SiteSummary[];
  filterText: string;
  activeSiteId: number | null;
  loading: boolean;
  error: string | null;
  onSelectSite: (siteId: number) => void;
};

export function SiteList({ sites, filterText, activeSiteId, loading, error, onSelectSite }: SiteListProps) {
  const shown = filterSites(sites, filterText);
  const hasSites = sites.length > 0;
  return (
    <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2">
      {error !== null && hasSites && (
        <p className="mb-2 rounded-lg border border-amber-500/30 bg-amber-950 px-2.5 py-1.5 text-[11px] text-amber-200">
          Portfolio refresh delayed. Showing the last loaded data.
        </p>
      )}
      {loading && !hasSites && (
        <div aria-hidden="true" className="space-y-2">
          {[0, 1, 2].map((placeholder) => (
            <div key={placeholder} className="h-12 animate-pulse rounded-xl bg-surface-700" />
          ))}
        </div>
      )}
      {error !== null && !hasSites && (
        <p className="rounded-lg border border-red-500/30 bg-red-950 px-2.5 py-2 text-xs text-red-300">{error}</p>
      )}
      {!loading && error === null && !hasSites && (
        <div className="px-2 py-8 text-center">
          <div aria-hidden="true" className="text-2xl text-neutral-600">
            ◇
          </div>
          <p className="mt-2 text-sm font-medium text-neutral-300">No sites yet</p>
          <p className="mt-1 text-xs text-neutral-500">Run your first audit to create a workspace.</p>
        </div>
      )}
      <ul className="space-y-1">
        {shown.map((site) => (
          <li key={site.id}>
            <SiteRow site={site} active={site.id === activeSiteId} onSelect={onSelectSite} />
          </li>
        ))}
      </ul>
      {hasSites && shown.length === 0 && (
        <p className="px-2 py-6 text-center text-xs text-neutral-500">No matching sites.</p>
      )}
    </div>
  );
}
