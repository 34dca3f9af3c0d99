import { useState } from "react";
import type { AuditMode, RunEvidence } from "../api/types";
import { isSiteAudit } from "./auditKind";
import { evidenceCells, type CellTone } from "./evidenceCells";

const VALUE_CLASS: Record<CellTone, string> = {
  white: "text-white",
  green: "text-green-400",
  amber: "text-amber-400",
  red: "text-red-400",
};

type EvidenceCellProps = { label: string; value: string | number; detail: string; tone?: CellTone };

export function EvidenceCell({ label, value, detail, tone = "white" }: EvidenceCellProps) {
  return (
    <div className="min-w-0 rounded-xl border border-surface-600 bg-surface-900/40 px-3 py-2.5">
      <p className="text-[10px] font-semibold uppercase tracking-wide text-neutral-500">{label}</p>
      <p className={`mt-1 text-2xl font-semibold tabular-nums ${VALUE_CLASS[tone]}`}>{value}</p>
      <p title={detail} className="truncate text-[11px] text-neutral-500">
        {detail}
      </p>
    </div>
  );
}

export function EvidencePanel({ evidence, mode }: { evidence: RunEvidence; mode: AuditMode }) {
  const [leadersOpen, setLeadersOpen] = useState(false);
  const siteAudit = isSiteAudit(mode);
  const partial = evidence.crawl_budget_reached || evidence.sitemap_limited;
  const leaders = evidence.top_authority_pages;

  return (
    <section aria-label="Evidence" className="rounded-2xl border border-surface-600 bg-surface-800 p-4">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="text-[11px] font-semibold uppercase tracking-wider text-brand-400">
            {siteAudit ? "Site evidence" : "Page evidence"}
          </h3>
          <p className="mt-0.5 text-xs text-neutral-500">
            {siteAudit
              ? "Observed crawl inventory, indexability, canonical alignment, sitemap coverage, and internal authority."
              : "Observed response and source-HTML evidence for this URL."}
          </p>
        </div>
        {partial && (
          <span className="shrink-0 rounded-full border border-amber-500/30 bg-amber-950 px-2 py-0.5 text-[10px] font-semibold text-amber-400">
            Partial coverage
          </span>
        )}
      </div>
      <div className={`mt-3 grid gap-2 ${siteAudit ? "md:grid-cols-3 xl:grid-cols-6" : "sm:grid-cols-3"}`}>
        {evidenceCells(evidence, siteAudit).map((cell) => (
          <EvidenceCell key={cell.label} {...cell} />
        ))}
      </div>
      {siteAudit && leaders.length > 0 && (
        <div className="mt-3">
          <button
            type="button"
            onClick={() => setLeadersOpen((open) => !open)}
            className="text-xs font-medium text-brand-400 hover:text-brand-500"
          >
            {leadersOpen ? "Hide authority leaders" : "Review authority leaders"}
          </button>
          {leadersOpen && (
            <ul aria-label="Authority leaders" className="mt-2 divide-y divide-surface-600 rounded-xl border border-surface-600">
              {leaders.map((page, index) => (
                <li key={index} className="flex items-center gap-3 px-3 py-2 text-xs tabular-nums">
                  <span data-selectable title={page.url} className="min-w-0 flex-1 truncate font-mono text-neutral-300">
                    {page.url}
                  </span>
                  <span className="shrink-0 text-neutral-200">Authority {page.authority}</span>
                  <span className="shrink-0 text-neutral-500">{page.inbound_links} inbound</span>
                  <span className="shrink-0 text-neutral-500">Depth {page.depth}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
