import { useCallback } from "react";
import { ApiClient } from "../api/client";
import { isTerminalStatus } from "../api/status";
import type { RunSummary } from "../api/types";
import { useKeyedState } from "./useKeyedState";
import { usePolledCommand } from "./usePolledCommand";

export const RUNS_POLL_MS = 1500;

export type RunsState = { runs: RunSummary[]; refresh: () => Promise<void> };

const hasUnfinishedRun = (runs: RunSummary[]) => runs.some((run) => !isTerminalStatus(run.status));

// The runs of one site, newest first. A list of the previous site that answers after the switch
// is dropped: applied, it would replace the new site's runs, and with only finished runs in it
// nothing would poll again.
export function useRuns(siteId: number | null): RunsState {
  const [runs, setRuns] = useKeyedState<RunSummary[]>(siteId, []);

  const call = useCallback(() => ApiClient.audit.listRuns(siteId as number), [siteId]);
  const refresh = usePolledCommand({
    call: siteId === null ? null : call,
    pollMs: RUNS_POLL_MS,
    onReply: setRuns,
    // A failed reload keeps the list as it was; the view has nothing to say about it.
    onFailure: () => {},
    pollsAfter: hasUnfinishedRun,
  });

  return { runs, refresh };
}
