import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { GovernorState } from "../api/types";
import { advance, callsTo, deferred, mockCommands, settle } from "../test/commands";
import { CRAWLING, runSummary, siteSummary } from "../test/fixtures";
import { GOVERNOR_POLL_MS, useGovernorState } from "./useGovernorState";
import { RUNS_POLL_MS, useRuns } from "./useRuns";
import { SITES_POLL_MS, useSites } from "./useSites";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const GOVERNOR: GovernorState = {
  mode: "Polite",
  status: "FullSpeed",
  inference_threads: 6,
  crawl_concurrency: 4,
};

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

describe("useRuns", () => {
  test("loads the runs of the site and reloads when the site changes; none for no site", async () => {
    mockCommands({ list_runs: ({ targetId }) => [runSummary({ target_id: Number(targetId) })] });
    const { result, rerender } = renderHook(({ site }) => useRuns(site), {
      initialProps: { site: 3 as number | null },
    });
    await advance(0);
    expect(result.current.runs[0].target_id).toBe(3);

    rerender({ site: 4 });
    await advance(0);
    expect(result.current.runs[0].target_id).toBe(4);

    rerender({ site: null });
    await advance(RUNS_POLL_MS * 2);
    expect(result.current.runs).toEqual([]);
    expect(callsTo("list_runs")).toEqual([{ targetId: 3 }, { targetId: 4 }]);
  });

  test("polls every 1500 ms while a run is unfinished and stops once all are terminal", async () => {
    let calls = 0;
    mockCommands({
      list_runs: () => [
        runSummary({ id: 2, status: ++calls < 3 ? "Pending" : { Failed: { cause: "x" } } }),
        runSummary({ id: 1, status: "Done" }),
      ],
    });
    renderHook(() => useRuns(1));
    await advance(0);
    await advance(RUNS_POLL_MS * 2);
    expect(callsTo("list_runs")).toHaveLength(3);
    await advance(RUNS_POLL_MS * 3);
    expect(callsTo("list_runs")).toHaveLength(3);
  });

  test("a failed reload keeps the list", async () => {
    let calls = 0;
    mockCommands({
      list_runs: () => {
        if (++calls === 1) return [runSummary({ status: CRAWLING })];
        throw { type: "Database", message: "locked" };
      },
    });
    const { result } = renderHook(() => useRuns(1));
    await advance(0);
    await advance(RUNS_POLL_MS * 2);
    expect(callsTo("list_runs")).toHaveLength(3);
    expect(result.current.runs).toHaveLength(1);
  });
});

describe("useGovernorState", () => {
  test("polls every 2000 ms whatever the outcome and keeps the last state on failure", async () => {
    let calls = 0;
    mockCommands({
      get_governor_state: () => {
        calls += 1;
        if (calls === 1 || calls === 3) throw "Command get_governor_state not found";
        return { ...GOVERNOR, inference_threads: calls };
      },
    });
    const { result } = renderHook(() => useGovernorState());
    await advance(0);
    expect(result.current).toBeNull();

    await advance(GOVERNOR_POLL_MS);
    expect(result.current?.inference_threads).toBe(2);
    await advance(GOVERNOR_POLL_MS);
    expect(result.current?.inference_threads).toBe(2);
    await advance(GOVERNOR_POLL_MS);
    expect(result.current?.inference_threads).toBe(4);
  });

  test("a reply after the view went away changes nothing and the timer stops", async () => {
    const reply = deferred<GovernorState>();
    mockCommands({ get_governor_state: () => reply.promise });
    const { result, unmount } = renderHook(() => useGovernorState());
    unmount();
    await settle(() => reply.resolve(GOVERNOR));
    await advance(GOVERNOR_POLL_MS * 3);
    expect(result.current).toBeNull();
    expect(callsTo("get_governor_state")).toHaveLength(1);
  });
});

describe("useRuns after a site switch", () => {
  test("a late list of the previous site does not replace the new site's runs", async () => {
    const firstSiteReply = deferred<ReturnType<typeof runSummary>[]>();
    mockCommands({
      list_runs: ({ targetId }) =>
        targetId === 1 ? firstSiteReply.promise : [runSummary({ id: 20, target_id: 2 })],
    });
    const { result, rerender } = renderHook(({ site }) => useRuns(site), { initialProps: { site: 1 } });
    rerender({ site: 2 });
    await advance(0);
    await settle(() => firstSiteReply.resolve([runSummary({ id: 10, target_id: 1 })]));
    expect(result.current.runs.map((run) => run.id)).toEqual([20]);
  });
});
