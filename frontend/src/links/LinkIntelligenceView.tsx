import { useState } from "react";
import type { SiteSummary } from "../api/types";
import { useLinkIntelligence } from "../hooks/useLinkIntelligence";
import { MISSING_SCORE } from "../lib/scoreBands";
import { BacklinkVerifier } from "./BacklinkVerifier";
import { DiscoveryPanel } from "./DiscoveryPanel";
import { GuidanceColumn } from "./GuidanceColumn";
import { LinkStatCard } from "./LinkStatCard";
import { backlinkHealth, healthTone } from "./linkMetrics";

// The workspace's link intelligence tab. The workspace makes a new view each time the tab opens,
// so the typed source and the chosen budget start afresh.
export function LinkIntelligenceView({ site }: { site: Pick<SiteSummary, "id" | "hostname"> }) {
  const links = useLinkIntelligence(site.id);
  const [budget, setBudget] = useState(100);
  const { insights } = links;
  const health = backlinkHealth(insights);

  return (
    <div className="flex flex-col gap-4">
      <div>
        <h2 className="text-lg font-semibold text-neutral-100">Link intelligence</h2>
        <p className="text-sm text-neutral-400">
          Zelqor's local index explores the site's citation graph, verifies inbound links, and stores source
          provenance without a vendor API.
        </p>
      </div>
      <DiscoveryPanel
        discovery={links.discovery}
        budget={budget}
        onBudgetChange={setBudget}
        onStart={(pages) => void links.startDiscovery(pages)}
        onCancel={() => void links.cancelDiscovery()}
      />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <LinkStatCard
          label="Unique internal"
          value={String(insights.unique_internal_links)}
          detail={`${insights.internal_links} total references`}
          tone="neutral"
        />
        <LinkStatCard
          label="Unique outbound"
          value={String(insights.unique_external_links)}
          detail={`${insights.external_links} total references`}
          tone="neutral"
        />
        <LinkStatCard
          label="Verified backlinks"
          value={String(insights.backlinks_live + insights.backlinks_nofollow)}
          detail={`${insights.backlinks_total} sources checked`}
          tone="neutral"
        />
        <LinkStatCard
          label="Backlink health"
          value={health === null ? MISSING_SCORE : `${health}%`}
          detail={
            insights.backlinks_missing > 0 ? `${insights.backlinks_missing} need attention` : "No broken sources recorded"
          }
          tone={healthTone(health)}
        />
      </div>
      <div className="grid items-start gap-4 xl:grid-cols-[minmax(0,1.3fr)_minmax(320px,0.7fr)]">
        <BacklinkVerifier
          hostname={site.hostname}
          backlinks={links.backlinks}
          loading={links.loading}
          checking={links.checking}
          error={links.error}
          checkBacklink={links.checkBacklink}
        />
        <GuidanceColumn />
      </div>
    </div>
  );
}
