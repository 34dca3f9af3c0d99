import { useCallback } from "react";
import { ApiClient } from "../api/client";
import { runErrorText } from "../api/errors";
import { isTerminalStatus } from "../api/status";
import type { Finding, RunComparison, RunEvidence, RunSummary } from "../api/types";
import { useKeyedState } from "./useKeyedState";
import { useMounted } from "./useMounted";
import { usePolledCommand } from "./usePolledCommand";

export const RUN_POLL_MS = 750;

type RunData = {
  run: RunSummary | null;
  findings: Finding[];
  evidence: RunEvidence | null;
  comparison: RunComparison | null;
  error: string | null;
};

export type RunState = RunData & { cancelAudit: (runId: number) => Promise<void> };

const INITIAL: RunData = { run: null, findings: [], evidence: null, comparison: null, error: null };

// One load step: the run, and once it is done its results. A failure of the results read is part
// of the step's reply, because the run it read is still shown.
type RunStep =
  | { run: RunSummary; results: Pick<RunData, "findings" | "evidence" | "comparison"> | null }
  | { run: RunSummary; resultsFailure: unknown };

async function loadRunStep(runId: number): Promise<RunStep> {
  const run = await ApiClient.audit.getRun(runId);
  if (run.status !== "Done") return { run, results: null };
  // A done run is shown together with its results: applied alone, it would read as a run without
  // findings (the Path to 90+ panel would say so) until they arrive.
  try {
    const [findings, evidence, comparison] = await Promise.all([
      ApiClient.audit.getFindings(runId),
      ApiClient.audit.getEvidence(runId).catch(() => null),
      ApiClient.audit.getComparison(runId).catch(() => null),
    ]);
    return { run, results: { findings, evidence, comparison } };
  } catch (failure) {
    return { run, resultsFailure: failure };
  }
}

// Follows one run until it reaches a terminal status, then loads its findings, evidence and
// comparison once. Each run id starts a fresh cycle; replies of an abandoned cycle are ignored.
export function useRun(runId: number | null): RunState {
  const [data, setData] = useKeyedState<RunData>(runId, INITIAL);
  const isMounted = useMounted();

  const call = useCallback(() => loadRunStep(runId as number), [runId]);
  usePolledCommand<RunStep>({
    call: runId === null ? null : call,
    pollMs: RUN_POLL_MS,
    onReply: (step) => {
      const { run } = step;
      if ("resultsFailure" in step) {
        setData((current) => ({ ...current, run, error: runErrorText(step.resultsFailure) }));
      } else {
        setData((current) => ({ ...current, ...step.results, run, error: null }));
      }
    },
    onFailure: (failure) => setData((current) => ({ ...current, error: runErrorText(failure) })),
    // A done run whose results could not be read is asked for again.
    pollsAfter: (step) => "resultsFailure" in step || !isTerminalStatus(step.run.status),
    pollsAfterFailure: true,
  });

  const cancelAudit = useCallback(
    async (id: number) => {
      try {
        await ApiClient.audit.cancel(id);
      } catch (failure) {
        if (isMounted()) setData((current) => ({ ...current, error: runErrorText(failure) }));
      }
    },
    [isMounted, setData],
  );

  return { ...data, cancelAudit };
}
