import { useCallback, useEffect, useState } from "react";
import { ApiClient } from "../api/client";
import { commandErrorText } from "../api/errors";
import type { Backlink, BacklinkDiscovery, LinkInsights } from "../api/types";
import { normalizeSourceUrl } from "../lib/normalizeSourceUrl";
import { useInterval } from "./useInterval";
import { useMounted } from "./useMounted";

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

export function useLinkIntelligence(siteId: number | null): LinkIntelligenceState {
  const [insights, setInsights] = useState<LinkInsights>(EMPTY_INSIGHTS);
  const [backlinks, setBacklinks] = useState<Backlink[]>([]);
  const [discovery, setDiscovery] = useState<BacklinkDiscovery | null>(null);
  const [loading, setLoading] = useState(false);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();

  const refresh = useCallback(async () => {
    if (siteId === null) {
      setInsights(EMPTY_INSIGHTS);
      setBacklinks([]);
      return;
    }
    setLoading(true);
    try {
      const [nextInsights, nextBacklinks, nextDiscovery] = await Promise.all([
        ApiClient.links.getInsights(siteId),
        ApiClient.links.listBacklinks(siteId),
        ApiClient.links.getDiscovery(siteId),
      ]);
      if (!mounted.current) return;
      setInsights(nextInsights);
      setBacklinks(nextBacklinks);
      setDiscovery(nextDiscovery);
      setError(null);
    } catch (failure) {
      if (!mounted.current) return;
      setError(commandErrorText(failure, "Link intelligence could not be loaded."));
    }
    setLoading(false);
  }, [siteId, mounted]);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  useInterval(() => void refresh(), discoveryUnderWay(discovery) ? DISCOVERY_POLL_MS : null);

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
        if (mounted.current) setError(commandErrorText(failure, "The backlink could not be checked."));
        return false;
      } finally {
        if (mounted.current) setChecking(false);
      }
    },
    [siteId, refresh, mounted],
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
        if (mounted.current) {
          setError(commandErrorText(failure, "Native discovery could not be started."));
        }
        return false;
      }
    },
    [siteId, refresh, mounted],
  );

  const cancelDiscovery = useCallback(async () => {
    if (discovery === null) return;
    setError(null);
    try {
      await ApiClient.links.cancelDiscovery(discovery.id);
      await refresh();
    } catch (failure) {
      if (mounted.current) setError(commandErrorText(failure, "Discovery could not be cancelled."));
    }
  }, [discovery, refresh, mounted]);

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
