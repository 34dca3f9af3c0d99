import type { RunSummary } from "../api/types";
import { statusBanner, type BannerTone } from "./statusBanner";

const BANNER_CLASS: Record<BannerTone, string> = {
  grey: "border-surface-500 bg-surface-700 text-neutral-300",
  accent: "border-brand-500/30 bg-brand-950 text-brand-400",
  amber: "border-amber-500/30 bg-amber-950 text-amber-400",
  green: "border-green-500/30 bg-green-950 text-green-400",
  red: "border-red-500/30 bg-red-950 text-red-400",
};

type RunStatusBannerProps = { run: RunSummary; onCancel: (runId: number) => void };

export function RunStatusBanner({ run, onCancel }: RunStatusBannerProps) {
  const banner = statusBanner(run);
  if (!banner) return null;
  return (
    <div
      role="status"
      data-testid="run-status-banner"
      className={`flex items-center gap-3 rounded-xl border px-4 py-2.5 text-sm ${BANNER_CLASS[banner.tone]}`}
    >
      {/* The full text stays readable as the tooltip when a long cause is cut. */}
      <span data-selectable title={banner.text} className="min-w-0 flex-1 truncate">
        {banner.text}
      </span>
      {banner.cancellable && (
        <button
          type="button"
          onClick={() => onCancel(run.id)}
          className="shrink-0 rounded-lg border border-current/30 px-3 py-1 text-xs font-medium hover:bg-black/20"
        >
          Cancel
        </button>
      )}
    </div>
  );
}
