import type { PageRow } from "../../api/types";
import { TONE_TEXT } from "../../lib/tones";
import { capturedEvidence } from "./scorecard";

export function CapturedEvidencePanel({ page }: { page: PageRow }) {
  const redirected = page.requested_url !== null && page.requested_url !== page.url;
  return (
    <section aria-label="Captured evidence" className="rounded-2xl border border-surface-600 bg-surface-800 p-4">
      <h3 className="text-sm font-semibold text-neutral-100">Captured evidence</h3>
      <div className="mt-3 grid gap-2 sm:grid-cols-2">
        {capturedEvidence(page).map((cell) => (
          <div key={cell.label} data-testid="captured-cell" className="min-w-0 rounded-xl border border-surface-600 bg-surface-900/40 px-3 py-2">
            <p className="text-[10px] font-semibold uppercase tracking-wide text-neutral-500">{cell.label}</p>
            <p title={cell.value} className={`truncate text-sm font-semibold ${cell.tone === "plain" ? "text-neutral-100" : TONE_TEXT[cell.tone]}`}>
              {cell.value}
            </p>
            <p title={cell.detail} className="truncate text-[11px] text-neutral-500">
              {cell.detail}
            </p>
          </div>
        ))}
      </div>
      {redirected && (
        <p className="mt-3 break-all text-xs text-neutral-500">
          Requested <span data-selectable className="font-mono text-neutral-300">{page.requested_url}</span>
        </p>
      )}
    </section>
  );
}
