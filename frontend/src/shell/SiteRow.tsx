import type { SiteSummary } from "../api/types";
import { siteActivityText } from "../lib/sites";
import { SiteInitialBadge, SiteScoreBadge } from "./SiteBadges";

type SiteRowProps = { site: SiteSummary; active: boolean; onSelect: (siteId: number) => void };

export function SiteRow({ site, active, onSelect }: SiteRowProps) {
  const frame = active
    ? "border-brand-500/50 bg-brand-500/10"
    : "border-transparent hover:bg-surface-700";
  return (
    <button
      type="button"
      aria-current={active ? "true" : undefined}
      onClick={() => onSelect(site.id)}
      className={`flex w-full items-center gap-3 rounded-xl border px-2.5 py-2 text-left transition-colors duration-150 ${frame}`}
    >
      <SiteInitialBadge hostname={site.hostname} active={active} />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium text-neutral-100">{site.hostname}</span>
        <span className="block truncate text-[11px] text-neutral-500">{siteActivityText(site)}</span>
      </span>
      <SiteScoreBadge site={site} />
    </button>
  );
}
