import { memo } from "react";
import type { PageRow, PagesSummary } from "../api/types";
import { MISSING_SCORE } from "../lib/scoreBands";
import { pagePath } from "./pageFormat";

type CardTone = "neutral" | "good" | "warn" | "bad";

const VALUE_CLASS: Record<CardTone, string> = {
  neutral: "text-white",
  good: "text-green-400",
  warn: "text-amber-400",
  bad: "text-red-400",
};

function scoreTone(score: number | null): CardTone {
  if (score === null) return "neutral";
  if (score >= 80) return "good";
  if (score >= 60) return "warn";
  return "bad";
}

type CardProps = { label: string; value: string | number; detail: string; tone: CardTone; onClick?: () => void };

function SummaryCard({ label, value, detail, tone, onClick }: CardProps) {
  const body = (
    <>
      <span className="block text-[10px] font-semibold uppercase tracking-wide text-neutral-500">{label}</span>
      <span className={`mt-1 block text-xl font-semibold tabular-nums ${VALUE_CLASS[tone]}`}>{value}</span>
      <span title={detail} className="block truncate text-[11px] text-neutral-500">
        {detail}
      </span>
    </>
  );
  const frame = "min-w-0 rounded-xl border border-surface-600 bg-surface-800 px-3 py-2.5 text-left";
  if (!onClick) return <div className={frame}>{body}</div>;
  return (
    <button type="button" onClick={onClick} className={`${frame} transition-colors duration-150 hover:bg-surface-700`}>
      {body}
    </button>
  );
}

type PagesSummaryCardsProps = { summary: PagesSummary; pages: readonly PageRow[]; onSelect: (pageId: number) => void };

export const PagesSummaryCards = memo(function PagesSummaryCards({ summary, pages, onSelect }: PagesSummaryCardsProps) {
  const strongest = pages.find((row) => row.id === summary.strongest_page_id) ?? null;
  const weakest = pages.find((row) => row.id === summary.weakest_page_id) ?? null;
  const weakestOverall = weakest?.scores?.overall ?? null;
  return (
    <div data-testid="pages-summary" className="grid gap-2 sm:grid-cols-2 xl:grid-cols-5">
      <SummaryCard
        label="Scored pages"
        value={`${summary.scored_pages} / ${summary.total_pages}`}
        detail={summary.unavailable_pages > 0 ? `${summary.unavailable_pages} unavailable` : "Complete captured inventory"}
        tone="neutral"
      />
      <SummaryCard
        label="Median overall"
        value={summary.median_overall ?? MISSING_SCORE}
        detail="Middle scored page"
        tone={scoreTone(summary.median_overall)}
      />
      <SummaryCard
        label="Strongest page"
        value={strongest?.scores?.overall ?? MISSING_SCORE}
        detail={strongest ? pagePath(strongest.url) : "No scored page"}
        tone="good"
        onClick={strongest ? () => onSelect(strongest.id) : undefined}
      />
      <SummaryCard
        label="Weakest page"
        value={weakestOverall ?? MISSING_SCORE}
        detail={weakest ? pagePath(weakest.url) : "No scored page"}
        tone={scoreTone(weakestOverall)}
        onClick={weakest ? () => onSelect(weakest.id) : undefined}
      />
      <SummaryCard
        label="Needs attention"
        value={summary.pages_needing_attention}
        detail="Critical findings or under 60"
        tone={summary.pages_needing_attention > 0 ? "warn" : "good"}
      />
    </div>
  );
});
