import { useCallback, useEffect, useState } from "react";
import { ApiClient } from "../api/client";
import { runErrorText } from "../api/errors";
import { isTerminalStatus } from "../api/status";
import type { Finding, RunComparison, RunEvidence, RunSummary } from "../api/types";
import { useMounted } from "./useMounted";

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

// Follows one run until it reaches a terminal status, then loads its findings, evidence and
// comparison once. Each run id starts a fresh cycle; replies of an abandoned cycle are ignored.
export function useRun(runId: number | null): RunState {
  const [data, setData] = useState<RunData>(INITIAL);
  const mounted = useMounted();

  useEffect(() => {
    setData(INITIAL);
    if (runId === null) return;

    let abandoned = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    // Ticks overlap and their replies come back in any order. Only a reply newer than the last
    // one applied may change the view: an older "Crawling" arriving after the tick that saw
    // "Done" (and stopped the timer) would otherwise leave the run shown unfinished for good.
    let issued = 0;
    let newestApplied = 0;

    // Resolves true when the step ends finished (terminal status, or the cycle was abandoned).
    const loadStep = async (): Promise<boolean> => {
      const seq = ++issued;
      let run: RunSummary;
      try {
        run = await ApiClient.audit.getRun(runId);
      } catch (failure) {
        if (abandoned) return true;
        if (seq > newestApplied) {
          newestApplied = seq;
          setData((current) => ({ ...current, error: runErrorText(failure) }));
        }
        return false;
      }
      if (abandoned) return true;
      if (seq < newestApplied) return false;
      newestApplied = seq;
      if (run.status !== "Done") {
        setData((current) => ({ ...current, run, error: null }));
        return isTerminalStatus(run.status);
      }

      // A done run is shown together with its results: applied alone, it would read as a run
      // without findings (the Path to 90+ panel would say so) until they arrive.
      try {
        const [findings, evidence, comparison] = await Promise.all([
          ApiClient.audit.getFindings(runId),
          ApiClient.audit.getEvidence(runId).catch(() => null),
          ApiClient.audit.getComparison(runId).catch(() => null),
        ]);
        if (!abandoned) setData((current) => ({ ...current, run, error: null, findings, evidence, comparison }));
        return true;
      } catch (failure) {
        if (abandoned) return true;
        setData((current) => ({ ...current, run, error: runErrorText(failure) }));
        return false;
      }
    };

    const stopTimer = () => clearInterval(timer);
    void loadStep().then((finished) => {
      if (finished || abandoned) return;
      timer = setInterval(() => {
        void loadStep().then((done) => {
          if (done) stopTimer();
        });
      }, RUN_POLL_MS);
    });

    return () => {
      abandoned = true;
      stopTimer();
    };
  }, [runId]);

  const cancelAudit = useCallback(
    async (id: number) => {
      try {
        await ApiClient.audit.cancel(id);
      } catch (failure) {
        if (mounted.current) setData((current) => ({ ...current, error: runErrorText(failure) }));
      }
    },
    [mounted],
  );

  return { ...data, cancelAudit };
}
