import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RunSummary } from "../api/types";
import { advance, callsTo, deferred, deferredReplies, mockCommands, settle } from "../test/commands";
import { CRAWLING, runSummary } from "../test/fixtures";
import { RUNS_POLL_MS, useRuns } from "./useRuns";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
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

describe("useRuns with a poll and a refresh out at once", () => {
  test("the poll's older list answering last does not undo the refresh's newer one", async () => {
    const { replies, handler } = deferredReplies<RunSummary[]>();
    mockCommands({ list_runs: handler });
    const { result } = renderHook(() => useRuns(1));
    await settle(() => replies[0].resolve([runSummary({ status: CRAWLING })]));
    await advance(RUNS_POLL_MS);
    expect(replies).toHaveLength(2);

    // The poll is out when the shell asks for the list again; the refresh answers first.
    let refreshed = false;
    await settle(() => void result.current.refresh().then(() => (refreshed = true)));
    expect(replies).toHaveLength(3);
    await settle(() => replies[2].resolve([runSummary({ status: "Done" })]));
    expect(refreshed).toBe(true);
    await settle(() => replies[1].resolve([runSummary({ status: CRAWLING })]));

    expect(result.current.runs.map((run) => run.status)).toEqual(["Done"]);
    await advance(RUNS_POLL_MS * 3);
    expect(replies).toHaveLength(3);
  });
});
