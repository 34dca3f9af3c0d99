import { useState } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import { isTerminalStatus } from "../api/status";
import type { SiteSummary } from "../api/types";
import { usePolledCommand } from "./usePolledCommand";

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

const listSites = () => ApiClient.sites.list();

export function useSites(): SitesState {
  const [sites, setSites] = useState<SiteSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const refresh = usePolledCommand({
    call: listSites,
    pollMs: SITES_POLL_MS,
    onReply: (reply) => {
      setSites(reply);
      setError(null);
      setLoading(false);
    },
    onFailure: (failure) => {
      setError(commandErrorText(failure, "Sites could not be loaded."));
      setLoading(false);
    },
    pollsAfter: hasUnfinishedRun,
  });

  return { sites, loading, error, refresh };
}
