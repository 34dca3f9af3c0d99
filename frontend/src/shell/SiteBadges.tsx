import { isTerminalStatus } from "../api/status";
import type { SiteSummary } from "../api/types";
import { BAND_TONE, scoreBand } from "../lib/scoreBands";
import { siteInitial } from "../lib/sites";
import { TONE_BADGE } from "../lib/tones";

export function SiteInitialBadge({ hostname, active }: { hostname: string; active: boolean }) {
  const colours = active ? "bg-brand-600 text-white" : "bg-surface-700 text-neutral-300";
  return (
    <span className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-sm font-bold ${colours}`}>
      {siteInitial(hostname)}
    </span>
  );
}

// The latest overall score in its band; without scores a dot that pulses while a run is under way.
export function SiteScoreBadge({ site }: { site: SiteSummary }) {
  if (site.latest_scores === null) {
    const running = site.latest_status !== null && !isTerminalStatus(site.latest_status);
    return (
      <span
        data-testid="site-activity-dot"
        data-running={running}
        className={`h-2 w-2 shrink-0 rounded-full ${running ? "animate-pulse bg-brand-400" : "bg-neutral-600"}`}
      />
    );
  }
  const tone = BAND_TONE[scoreBand(site.latest_scores.overall)];
  return (
    <span
      className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full border text-[11px] font-bold tabular-nums ${TONE_BADGE[tone]}`}
    >
      {site.latest_scores.overall}
    </span>
  );
}
