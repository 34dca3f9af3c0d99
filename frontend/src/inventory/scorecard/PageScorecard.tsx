import { memo } from "react";
import type { Finding, PageRow } from "../../api/types";
import { FindingCard } from "../../components/FindingCard";
import { ScoreRing } from "../../components/ScoreRing";
import { pagePath } from "../pageFormat";
import { CapturedEvidencePanel } from "./CapturedEvidencePanel";
import { PageStatusBadge } from "./PageStatusBadge";
import { ScoreBreakdownPanel } from "./ScoreBreakdownPanel";
import { missingScoreReason } from "./scorecard";

type PageScorecardProps = {
  page: PageRow | null;
  findings: readonly Finding[];
  findingsLoading: boolean;
  findingsError: boolean;
};

function FindingsBody({ page, findings, findingsLoading, findingsError }: PageScorecardProps & { page: PageRow }) {
  if (findingsLoading) return <p className="text-sm text-neutral-500">Loading page findings…</p>;
  if (findingsError) {
    return <p className="text-sm text-amber-400">Finding details could not be loaded. The recorded counts remain visible.</p>;
  }
  if (findings.length === 0) {
    return (
      <p className="text-sm text-neutral-500">
        {page.finding_count > 0
          ? "Finding details are not associated with this page URL."
          : "No findings were recorded for this page in the selected audit."}
      </p>
    );
  }
  return (
    <div className="space-y-2">
      {findings.map((finding) => (
        <FindingCard key={finding.id} finding={finding} />
      ))}
    </div>
  );
}

// The selected page: its scores or why it has none, what was captured, and its findings. It
// keeps no state and issues no command; the inventory hands it everything.
export const PageScorecard = memo(function PageScorecard(props: PageScorecardProps) {
  const { page } = props;
  if (page === null) {
    return (
      <p className="rounded-2xl border border-dashed border-surface-500 px-4 py-10 text-center text-sm text-neutral-500">
        Select a page to inspect its scorecard.
      </p>
    );
  }
  const { scores } = page;
  return (
    <div data-testid="page-scorecard" className="space-y-4">
      <section className="rounded-2xl border border-surface-600 bg-surface-800 p-4">
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            <h3 data-selectable title={page.url} className="truncate font-mono text-sm font-semibold text-neutral-100">
              {pagePath(page.url)}
            </h3>
            <p className="text-xs text-neutral-500">Captured page #{page.id} · audit snapshot</p>
          </div>
          <PageStatusBadge page={page} />
        </div>
        {scores === null ? (
          <div className="mt-4 rounded-xl border border-surface-600 bg-surface-900/40 px-3 py-3">
            <p className="text-sm font-semibold text-neutral-200">No score is available for this page</p>
            <p className="mt-1 break-words text-xs text-neutral-500">{missingScoreReason(page)}</p>
          </div>
        ) : (
          <>
            <div className="mt-4 grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-2 xl:grid-cols-3 2xl:grid-cols-5">
              <ScoreRing label="Overall" score={scores.overall} size={68} strokeWidth={6} />
              <ScoreRing label="SEO" score={scores.seo} size={68} strokeWidth={6} />
              <ScoreRing label="AEO" score={scores.aeo} size={68} strokeWidth={6} />
              <ScoreRing label="Generative" score={scores.generative} size={68} strokeWidth={6} />
              <ScoreRing label="Local" score={scores.local} size={68} strokeWidth={6} />
            </div>
            {page.breakdown !== null && <ScoreBreakdownPanel breakdown={page.breakdown} />}
          </>
        )}
      </section>
      <CapturedEvidencePanel page={page} />
      <section aria-label="Page findings" className="space-y-3">
        <div className="flex items-baseline gap-3">
          <h3 className="text-sm font-semibold text-neutral-100">Page findings</h3>
          <span className="ml-auto text-xs text-neutral-500 tabular-nums">{page.finding_count} recorded</span>
        </div>
        <FindingsBody {...props} page={page} />
      </section>
    </div>
  );
});
