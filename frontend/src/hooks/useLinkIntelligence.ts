import { useCallback, useState } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import type { Backlink, BacklinkDiscovery, LinkInsights } from "../api/types";
import { normalizeSourceUrl } from "../lib/normalizeSourceUrl";
import { useMounted } from "./useMounted";
import { usePolledCommand } from "./usePolledCommand";

export const DISCOVERY_POLL_MS = 1200;

export const EMPTY_INSIGHTS: LinkInsights = {
  internal_links: 0,
  external_links: 0,
  unique_internal_links: 0,
  unique_external_links: 0,
  backlinks_total: 0,
  backlinks_live: 0,
  backlinks_nofollow: 0,
  backlinks_missing: 0,
};

export type LinkIntelligenceState = {
  insights: LinkInsights;
  backlinks: Backlink[];
  discovery: BacklinkDiscovery | null;
  loading: boolean;
  checking: boolean;
  error: string | null;
  checkBacklink: (sourceText: string) => Promise<boolean>;
  startDiscovery: (maxPages: number) => Promise<boolean>;
  cancelDiscovery: () => Promise<void>;
  refresh: () => Promise<void>;
};

// A discovery that is pending or running: the view shows its progress and the hook polls it.
export function discoveryUnderWay(discovery: BacklinkDiscovery | null): boolean {
  return discovery?.status === "Pending" || discovery?.status === "Running";
}

const NO_BACKLINKS: Backlink[] = [];

type LinkReads = [LinkInsights, Backlink[], BacklinkDiscovery | null];

export function useLinkIntelligence(siteId: number | null): LinkIntelligenceState {
  const [insights, setInsights] = useState<LinkInsights>(EMPTY_INSIGHTS);
  const [backlinks, setBacklinks] = useState<Backlink[]>(NO_BACKLINKS);
  const [discovery, setDiscovery] = useState<BacklinkDiscovery | null>(null);
  const [loading, setLoading] = useState(false);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const isMounted = useMounted();

  // Without a site there is nothing to count; the discovery and the error stay as they were.
  if (siteId === null && (insights !== EMPTY_INSIGHTS || backlinks !== NO_BACKLINKS)) {
    setInsights(EMPTY_INSIGHTS);
    setBacklinks(NO_BACKLINKS);
  }

  const readLinks = useCallback((): Promise<LinkReads> => {
    setLoading(true);
    const site = siteId as number;
    return Promise.all([
      ApiClient.links.getInsights(site),
      ApiClient.links.listBacklinks(site),
      ApiClient.links.getDiscovery(site),
    ]);
  }, [siteId]);
  const refresh = usePolledCommand<LinkReads>({
    call: siteId === null ? null : readLinks,
    pollMs: DISCOVERY_POLL_MS,
    onReply: ([nextInsights, nextBacklinks, nextDiscovery]) => {
      setInsights(nextInsights);
      setBacklinks(nextBacklinks);
      setDiscovery(nextDiscovery);
      setError(null);
      setLoading(false);
    },
    onFailure: (failure) => {
      setError(commandErrorText(failure, "Link intelligence could not be loaded."));
      setLoading(false);
    },
    pollsAfter: ([, , nextDiscovery]) => discoveryUnderWay(nextDiscovery),
  });

  const checkBacklink = useCallback(
    async (sourceText: string) => {
      if (siteId === null) return false;
      setChecking(true);
      setError(null);
      try {
        await ApiClient.links.checkBacklink(siteId, normalizeSourceUrl(sourceText));
        await refresh();
        return true;
      } catch (failure) {
        if (isMounted()) setError(commandErrorText(failure, "The backlink could not be checked."));
        return false;
      } finally {
        if (isMounted()) setChecking(false);
      }
    },
    [siteId, refresh, isMounted],
  );

  const startDiscovery = useCallback(
    async (maxPages: number) => {
      if (siteId === null) return false;
      setError(null);
      try {
        await ApiClient.links.startDiscovery(siteId, maxPages);
        await refresh();
        return true;
      } catch (failure) {
        if (isMounted()) {
          setError(commandErrorText(failure, "Native discovery could not be started."));
        }
        return false;
      }
    },
    [siteId, refresh, isMounted],
  );

  const cancelDiscovery = useCallback(async () => {
    if (discovery === null) return;
    setError(null);
    try {
      await ApiClient.links.cancelDiscovery(discovery.id);
      await refresh();
    } catch (failure) {
      if (isMounted()) setError(commandErrorText(failure, "Discovery could not be cancelled."));
    }
  }, [discovery, refresh, isMounted]);

  return {
    insights,
    backlinks,
    discovery,
    loading,
    checking,
    error,
    checkBacklink,
    startDiscovery,
    cancelDiscovery,
    refresh,
  };
}
