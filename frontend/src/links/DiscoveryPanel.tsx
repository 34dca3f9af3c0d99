import type { BacklinkDiscovery } from "../api/types";
import { discoveryUnderWay } from "../hooks/useLinkIntelligence";
import { progressBarWidth } from "./linkMetrics";

export const DISCOVERY_BUDGETS = [50, 100, 250] as const;
const PRODUCT_NAME = "Zelqor";

type DiscoveryPanelProps = {
  discovery: BacklinkDiscovery | null;
  budget: number;
  onBudgetChange: (budget: number) => void;
  onStart: (budget: number) => void;
  onCancel: () => void;
};

function statusLine(discovery: BacklinkDiscovery): string {
  const { pages_scanned, max_pages, sources_found, detail } = discovery;
  if (discoveryUnderWay(discovery)) {
    return `Scanning ${pages_scanned} of up to ${max_pages} pages · ${sources_found} sources indexed`;
  }
  return detail ?? `${pages_scanned} pages scanned · ${sources_found} sources indexed`;
}

export function DiscoveryPanel({ discovery, budget, onBudgetChange, onStart, onCancel }: DiscoveryPanelProps) {
  const running = discoveryUnderWay(discovery);
  return (
    <section
      aria-label="Native discovery"
      className="relative overflow-hidden rounded-xl border border-surface-600 bg-surface-800 p-4"
    >
      <div className="flex flex-wrap items-center gap-4">
        <div className="flex min-w-0 flex-1 basis-72 items-start gap-3">
          <span
            aria-hidden="true"
            className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-brand-600 text-sm font-bold text-white"
          >
            {PRODUCT_NAME[0]}
          </span>
          <div className="min-w-0">
            <h3 className="text-sm font-semibold text-neutral-100">Zelqor native index</h3>
            <p className="text-xs text-neutral-500">Autonomous backlink discovery · local and credential-free</p>
            {discovery !== null && (
              <p data-testid="discovery-status" className="mt-2 text-xs text-neutral-300">
                {statusLine(discovery)}
              </p>
            )}
          </div>
        </div>
        {running ? (
          <button
            type="button"
            onClick={onCancel}
            className="rounded-xl border border-red-500/40 bg-red-950 px-4 py-2 text-sm font-semibold text-red-300 transition-colors duration-150 hover:bg-red-900"
          >
            Cancel discovery
          </button>
        ) : (
          <div className="flex items-center gap-2">
            <select
              aria-label="Discovery page budget"
              value={budget}
              onChange={(event) => onBudgetChange(Number(event.target.value))}
              className="rounded-xl border border-surface-500 bg-surface-700 px-3 py-2 text-sm text-neutral-200"
            >
              {DISCOVERY_BUDGETS.map((pages) => (
                <option key={pages} value={pages}>
                  {pages} pages
                </option>
              ))}
            </select>
            <button
              type="button"
              onClick={() => onStart(budget)}
              className="rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500"
            >
              {discovery === null ? "Build index" : "Refresh index"}
            </button>
          </div>
        )}
      </div>
      {running && (
        <div className="absolute inset-x-0 bottom-0 h-1 bg-surface-700">
          <div
            data-testid="discovery-progress"
            className="h-full bg-brand-500 transition-[width] duration-500"
            style={{ width: `${progressBarWidth(discovery)}%` }}
          />
        </div>
      )}
    </section>
  );
}
