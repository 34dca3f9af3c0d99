import { useCallback, useEffect, useRef, useState } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import type { PageRow, PagesSummary } from "../api/types";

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

// The captured pages of one run, loaded when the run changes and on request; never polled. Every
// load takes a ticket, and only the newest ticket's reply is applied.
export function useRunPages(runId: number | null): RunPagesState {
  const [state, setState] = useState<Loaded>(INITIAL);
  const counter = useRef(0);

  const load = useCallback(async () => {
    if (runId === null) return;
    const ticket = ++counter.current;
    // Rows already shown stay on screen while they reload.
    setState((current) => ({ ...current, error: null }));
    try {
      const { pages, summary } = await ApiClient.audit.getPages(runId);
      if (counter.current === ticket) setState({ pages, summary, loaded: true, error: null });
    } catch (failure) {
      if (counter.current === ticket) {
        setState({ ...INITIAL, error: commandErrorText(failure, "Page evaluations could not be loaded.") });
      }
    }
  }, [runId]);

  useEffect(() => {
    counter.current += 1;
    setState(INITIAL);
    void load();
    return () => {
      // Replies that arrive for this run after it was left change nothing.
      counter.current += 1;
    };
  }, [load]);

  const { summary } = state;
  return {
    ...state,
    empty: state.loaded && summary !== null && summary.total_pages === 0,
    requiresRerun: summary?.requires_rerun ?? false,
    partialCrawl: summary !== null && summary.scored_pages > 0 && summary.unavailable_pages > 0,
    refresh: load,
  };
}
