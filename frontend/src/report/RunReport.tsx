import type { PageScores } from "../api/types";
import { useRun } from "../hooks/useRun";
import { ActionPlanSection } from "./ActionPlanSection";
import { isSiteAudit } from "./auditKind";
import { ComparisonStrip } from "./ComparisonStrip";
import { EvidencePanel } from "./EvidencePanel";
import { PathTo90Panel } from "./PathTo90Panel";
import { ReportPlaceholder } from "./ReportPlaceholder";
import { RunStatusBanner } from "./RunStatusBanner";
import { ScoreTile } from "./ScoreTile";

const SCORES_NOTE =
  "Scores are deterministic indicators from delivered source HTML, response evidence, content structure, links, and JSON-LD. Generative measures source fitness—not live AI citations. Local is excluded when it was not selected.";

const TILES: readonly { label: string; key: keyof PageScores; size: number }[] = [
  { label: "SEO", key: "seo", size: 96 },
  { label: "AEO", key: "aeo", size: 96 },
  { label: "Generative", key: "generative", size: 96 },
  { label: "Local", key: "local", size: 96 },
  { label: "Overall", key: "overall", size: 112 },
];

function Centred({ className, children }: { className: string; children: string }) {
  return <p className={`flex h-full items-center justify-center p-8 text-center text-sm ${className}`}>{children}</p>;
}

// The Overview tab: one run's progress while it runs, and its whole report once it is done.
export function RunReport({ runId }: { runId: number | null }) {
  if (runId === null) return <ReportPlaceholder />;
  // A fresh view per run: its filters, paging and dialogs start over.
  return <RunReportView key={runId} runId={runId} />;
}

function RunReportView({ runId }: { runId: number }) {
  const { run, findings, evidence, comparison, error, cancelAudit } = useRun(runId);

  if (error !== null) return <Centred className="text-red-400">{error}</Centred>;
  if (run === null) return <Centred className="text-neutral-500">Loading…</Centred>;

  const done = run.status === "Done";
  const scores = run.scores;
  return (
    <div className="mx-auto w-full max-w-[72rem] space-y-4">
      {comparison !== null && <ComparisonStrip comparison={comparison} />}
      <div className="grid gap-3 sm:grid-cols-2 md:grid-cols-3 xl:grid-cols-5">
        {TILES.map(({ label, key, size }) => (
          <ScoreTile key={key} label={label} score={scores ? scores[key] : null} size={size} />
        ))}
      </div>
      {scores !== null && <p className="text-xs text-neutral-500">{SCORES_NOTE}</p>}
      <RunStatusBanner run={run} onCancel={(id) => void cancelAudit(id)} />
      {done && evidence !== null && <EvidencePanel evidence={evidence} mode={run.mode} />}
      {done && scores !== null && (
        <PathTo90Panel
          scores={scores}
          findings={findings}
          localApplicable={run.local_applicable}
          siteAudit={isSiteAudit(run.mode)}
        />
      )}
      <ActionPlanSection run={run} findings={findings} />
    </div>
  );
}
