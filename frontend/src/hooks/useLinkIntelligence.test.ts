import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { invoke } from "../api/invoke";
import type { BacklinkDiscovery, LinkInsights } from "../api/types";
import { advance, callsTo, deferredReplies, mockCommands, settle, type CommandHandler } from "../test/commands";
import { DISCOVERY_POLL_MS, EMPTY_INSIGHTS, useLinkIntelligence } from "./useLinkIntelligence";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const INSIGHTS: LinkInsights = { ...EMPTY_INSIGHTS, internal_links: 12, backlinks_total: 2 };

function discovery(status: BacklinkDiscovery["status"]): BacklinkDiscovery {
  return {
    id: 5,
    target_id: 1,
    status,
    pages_scanned: 0,
    sources_found: 0,
    max_pages: 100,
    started_at: "2026-12-01 10:00:00",
    completed_at: null,
    detail: null,
  };
}

function linkReads(overrides: Record<string, CommandHandler> = {}) {
  return mockCommands({
    get_link_insights: () => INSIGHTS,
    list_backlinks: () => [],
    get_backlink_discovery: () => null,
    ...overrides,
  });
}

describe("useLinkIntelligence", () => {
  test("loads the three reads of the site and does not poll without a running discovery", async () => {
    linkReads();
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    await advance(DISCOVERY_POLL_MS * 3);

    expect(result.current.insights).toEqual(INSIGHTS);
    expect(result.current.loading).toBe(false);
    expect(callsTo("get_link_insights")).toEqual([{ targetId: 1 }]);
    expect(callsTo("list_backlinks")).toEqual([{ targetId: 1 }]);
    expect(callsTo("get_backlink_discovery")).toEqual([{ targetId: 1 }]);
  });

  test("a pending discovery repeats the reads every 1200 ms until it has finished", async () => {
    const statuses: BacklinkDiscovery["status"][] = ["Pending", "Running", "Done"];
    let calls = 0;
    linkReads({ get_backlink_discovery: () => discovery(statuses[Math.min(calls++, 2)]) });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    await advance(DISCOVERY_POLL_MS);
    await advance(DISCOVERY_POLL_MS);
    expect(result.current.discovery?.status).toBe("Done");
    await advance(DISCOVERY_POLL_MS * 3);
    expect(callsTo("get_link_insights")).toHaveLength(3);
  });

  test.each([
    ["an error object", { type: "Database", message: "locked" }, "locked"],
    ["a command that is not registered", "Command list_backlinks not found", "Command list_backlinks not found"],
    ["anything else", null, "Link intelligence could not be loaded."],
  ])("a failed read shows %s and keeps the three values", async (_, failure, text) => {
    let calls = 0;
    linkReads({
      list_backlinks: () => {
        if (++calls > 1) throw failure;
        return [];
      },
    });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    await settle(() => void result.current.refresh());
    expect(result.current.error).toBe(text);
    expect(result.current.insights).toEqual(INSIGHTS);
    expect(result.current.loading).toBe(false);
  });

  test("no site: zero insights, no calls, and the actions refuse at once", async () => {
    linkReads();
    const { result } = renderHook(() => useLinkIntelligence(null));
    await advance(0);
    expect(result.current.insights).toEqual(EMPTY_INSIGHTS);
    await expect(result.current.checkBacklink("example.org")).resolves.toBe(false);
    await expect(result.current.startDiscovery(50)).resolves.toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  test.each([
    ["a source without a scheme gets https", "  blog.example.org/post ", "https://blog.example.org/post"],
    ["a source with any scheme is sent as typed", "ftp://files.example.org/", "ftp://files.example.org/"],
    ["a scheme in capitals counts", "HTTP://Example.org", "HTTP://Example.org"],
  ])("checkBacklink: %s", async (_, typed, sent) => {
    linkReads({ check_backlink: () => ({}) });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    let outcome: boolean | undefined;
    await settle(() => void result.current.checkBacklink(typed).then((ok) => (outcome = ok)));

    expect(outcome).toBe(true);
    expect(callsTo("check_backlink")).toEqual([{ targetId: 1, sourceUrl: sent }]);
    expect(callsTo("get_link_insights")).toHaveLength(2);
    expect(result.current.checking).toBe(false);
  });

  test.each([
    ["checkBacklink", "check_backlink", "The backlink could not be checked."],
    ["startDiscovery", "start_backlink_discovery", "Native discovery could not be started."],
  ] as const)("%s: a refusal without text gives the fallback and false", async (action, command, text) => {
    linkReads({
      [command]: () => {
        throw { type: "AuditNotFound" };
      },
    });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    let outcome: boolean | undefined;
    await settle(() => {
      const call = action === "checkBacklink" ? result.current.checkBacklink("x.org") : result.current.startDiscovery(50);
      void call.then((ok) => (outcome = ok));
    });
    expect(outcome).toBe(false);
    expect(result.current.error).toBe(text);
    expect(result.current.checking).toBe(false);
  });

  test("startDiscovery sends the budget and reloads", async () => {
    linkReads({ start_backlink_discovery: () => 5 });
    const { result } = renderHook(() => useLinkIntelligence(2));
    await advance(0);
    await settle(() => void result.current.startDiscovery(250));
    expect(callsTo("start_backlink_discovery")).toEqual([{ targetId: 2, maxPages: 250 }]);
    expect(callsTo("get_backlink_discovery")).toHaveLength(2);
  });

  test("cancelDiscovery does nothing without a discovery, else cancels it by id", async () => {
    let current: BacklinkDiscovery | null = null;
    linkReads({
      get_backlink_discovery: () => current,
      cancel_backlink_discovery: () => {
        throw { type: "Database", message: "" };
      },
    });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await advance(0);
    await settle(() => void result.current.cancelDiscovery());
    expect(callsTo("cancel_backlink_discovery")).toEqual([]);

    current = discovery("Done");
    await settle(() => void result.current.refresh());
    await settle(() => void result.current.cancelDiscovery());
    expect(callsTo("cancel_backlink_discovery")).toEqual([{ discoveryId: 5 }]);
    // An empty message is still the failure's own text.
    expect(result.current.error).toBe("");
  });
});

describe("useLinkIntelligence with a poll out when an action reloads", () => {
  test("the poll's older reads answering last do not undo the reload after a cancel", async () => {
    const { replies, handler } = deferredReplies<BacklinkDiscovery | null>();
    linkReads({ get_backlink_discovery: handler, cancel_backlink_discovery: () => null });
    const { result } = renderHook(() => useLinkIntelligence(1));
    await settle(() => replies[0].resolve(discovery("Running")));
    await advance(DISCOVERY_POLL_MS);
    expect(replies).toHaveLength(2);

    // A tick falling while the poll is out calls nothing; the cancel's reload does.
    await advance(DISCOVERY_POLL_MS);
    await settle(() => void result.current.cancelDiscovery());
    expect(replies).toHaveLength(3);
    await settle(() => replies[2].resolve(discovery("Cancelled")));
    await settle(() => replies[1].resolve(discovery("Running")));

    expect(result.current.discovery?.status).toBe("Cancelled");
    await advance(DISCOVERY_POLL_MS * 3);
    expect(replies).toHaveLength(3);
  });
});
