import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { SiteSummary } from "../api/types";
import { advance, callsTo, deferredReplies, mockCommands, settle } from "../test/commands";
import { CRAWLING, siteSummary } from "../test/fixtures";
import { SITES_POLL_MS, useSites } from "./useSites";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

describe("useSites", () => {
  test("loads once and stops loading; a finished workspace is not polled", async () => {
    mockCommands({ list_sites: () => [siteSummary()] });
    const { result } = renderHook(() => useSites());
    expect(result.current.loading).toBe(true);
    await advance(SITES_POLL_MS * 3);

    expect(result.current.loading).toBe(false);
    expect(result.current.sites).toHaveLength(1);
    expect(callsTo("list_sites")).toEqual([{}]);
  });

  test("polls every 2000 ms while a site's latest run is unfinished", async () => {
    let calls = 0;
    mockCommands({
      list_sites: () => [siteSummary({ latest_status: ++calls < 3 ? CRAWLING : "Done" })],
    });
    renderHook(() => useSites());
    await advance(0);
    await advance(SITES_POLL_MS);
    expect(callsTo("list_sites")).toHaveLength(2);
    await advance(SITES_POLL_MS);
    expect(callsTo("list_sites")).toHaveLength(3);
    await advance(SITES_POLL_MS * 3);
    expect(callsTo("list_sites")).toHaveLength(3);
  });

  test.each([
    ["an error object", { type: "Database", message: "locked" }, "locked"],
    ["a bridge text", "Command list_sites not found", "Command list_sites not found"],
    ["anything else", 42, "Sites could not be loaded."],
  ])("a failed reload after a success keeps the list and shows %s", async (_, failure, text) => {
    let calls = 0;
    mockCommands({
      list_sites: () => {
        if (++calls === 1) return [siteSummary({ latest_status: CRAWLING })];
        throw failure;
      },
    });
    const { result } = renderHook(() => useSites());
    await advance(0);
    await advance(SITES_POLL_MS);

    expect(result.current.error).toBe(text);
    expect(result.current.sites).toHaveLength(1);
    expect(result.current.loading).toBe(false);
  });

  test("a successful refresh clears the error", async () => {
    let calls = 0;
    mockCommands({
      list_sites: () => {
        if (++calls === 1) throw "offline";
        return [];
      },
    });
    const { result } = renderHook(() => useSites());
    await advance(0);
    expect(result.current.error).toBe("offline");
    await settle(() => void result.current.refresh());
    expect(result.current.error).toBeNull();
  });
});

describe("useSites with a poll and a refresh out at once", () => {
  test("the poll's older list answering last does not undo the refresh's newer one", async () => {
    const { replies, handler } = deferredReplies<SiteSummary[]>();
    mockCommands({ list_sites: handler });
    const { result } = renderHook(() => useSites());
    await settle(() => replies[0].resolve([siteSummary({ latest_status: CRAWLING })]));
    await advance(SITES_POLL_MS);
    expect(replies).toHaveLength(2);

    // A new audit was started while the poll is out; its refresh answers first.
    await settle(() => void result.current.refresh());
    expect(replies).toHaveLength(3);
    await settle(() => replies[2].resolve([siteSummary({ latest_status: "Done" })]));
    await settle(() => replies[1].reject("stale"));

    expect(result.current.sites.map((site) => site.latest_status)).toEqual(["Done"]);
    expect(result.current.error).toBeNull();
    await advance(SITES_POLL_MS * 3);
    expect(replies).toHaveLength(3);
  });
});
