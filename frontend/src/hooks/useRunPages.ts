import { useCallback } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import type { PageRow, PagesSummary } from "../api/types";
import { useKeyedState } from "./useKeyedState";
import { usePolledCommand } from "./usePolledCommand";

export type RunPagesState = {
  pages: PageRow[];
  summary: PagesSummary | null;
  loaded: boolean;
  error: string | null;
  empty: boolean;
  requiresRerun: boolean;
  partialCrawl: boolean;
  refresh: () => Promise<void>;
};

type Loaded = Pick<RunPagesState, "pages" | "summary" | "loaded" | "error">;

const INITIAL: Loaded = { pages: [], summary: null, loaded: false, error: null };

// The captured pages of one run, loaded when the run changes and on request; never polled. Only
// the newest load's reply is applied.
export function useRunPages(runId: number | null): RunPagesState {
  const [state, setState] = useKeyedState<Loaded>(runId, INITIAL);

  const call = useCallback(() => {
    // Rows already shown stay on screen while they reload.
    setState((current) => ({ ...current, error: null }));
    return ApiClient.audit.getPages(runId as number);
  }, [runId, setState]);
  const refresh = usePolledCommand({
    call: runId === null ? null : call,
    onReply: ({ pages, summary }) => setState({ pages, summary, loaded: true, error: null }),
    onFailure: (failure) =>
      setState({ ...INITIAL, error: commandErrorText(failure, "Page evaluations could not be loaded.") }),
  });

  const { summary } = state;
  return {
    ...state,
    empty: state.loaded && summary !== null && summary.total_pages === 0,
    requiresRerun: summary?.requires_rerun ?? false,
    partialCrawl: summary !== null && summary.scored_pages > 0 && summary.unavailable_pages > 0,
    refresh,
  };
}
