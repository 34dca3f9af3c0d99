import { useCallback, useEffect, useState } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import { isTerminalStatus } from "../api/status";
import type { SiteSummary } from "../api/types";
import { useInterval } from "./useInterval";
import { useMounted } from "./useMounted";

export const SITES_POLL_MS = 2000;

export type SitesState = {
  sites: SiteSummary[];
  loading: boolean;
  error: string | null;
  refresh: () => Promise<void>;
};

function hasUnfinishedRun(sites: SiteSummary[]): boolean {
  return sites.some((site) => site.latest_status !== null && !isTerminalStatus(site.latest_status));
}

export function useSites(): SitesState {
  const [sites, setSites] = useState<SiteSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();

  const refresh = useCallback(async () => {
    try {
      const reply = await ApiClient.sites.list();
      if (!mounted.current) return;
      setSites(reply);
      setError(null);
    } catch (failure) {
      if (!mounted.current) return;
      setError(commandErrorText(failure, "Sites could not be loaded."));
    }
    setLoading(false);
  }, [mounted]);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  useInterval(() => void refresh(), hasUnfinishedRun(sites) ? SITES_POLL_MS : null);

  return { sites, loading, error, refresh };
}
