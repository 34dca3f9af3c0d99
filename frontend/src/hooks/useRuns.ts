import { useCallback, useEffect, useRef, useState } from "react";
import { ApiClient } from "../api/client";
import { isTerminalStatus } from "../api/status";
import type { RunSummary } from "../api/types";
import { useInterval } from "./useInterval";
import { useMounted } from "./useMounted";

export const RUNS_POLL_MS = 1500;

export type RunsState = { runs: RunSummary[]; refresh: () => Promise<void> };

// The runs of one site, newest first.
export function useRuns(siteId: number | null): RunsState {
  const [runs, setRuns] = useState<RunSummary[]>([]);
  const mounted = useMounted();
  // A list of the previous site that answers after the switch is dropped: applied, it would
  // replace the new site's runs, and with only finished runs in it nothing would poll again.
  const currentSite = useRef(siteId);
  useEffect(() => {
    currentSite.current = siteId;
  }, [siteId]);

  const refresh = useCallback(async () => {
    if (siteId === null) {
      setRuns([]);
      return;
    }
    try {
      const reply = await ApiClient.audit.listRuns(siteId);
      if (mounted.current && currentSite.current === siteId) setRuns(reply);
    } catch {
      // A failed reload keeps the list as it was; the view has nothing to say about it.
    }
  }, [siteId, mounted]);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  const unfinished = runs.some((run) => !isTerminalStatus(run.status));
  useInterval(() => void refresh(), unfinished ? RUNS_POLL_MS : null);

  return { runs, refresh };
}
