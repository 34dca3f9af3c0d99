import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RunStatus, RunSummary } from "../api/types";
import { advance, callsTo, deferred, deferredReplies, mockCommands, settle } from "../test/commands";
import { CRAWLING, runSummary } from "../test/fixtures";
import { RUN_POLL_MS, useRun } from "./useRun";

vi.mock("../api/invoke");

const FINDING = {
  id: 9,
  run_id: 1,
  page_url: "https://example.com/",
  category: "Seo",
  severity: "Critical",
  code: "TITLE_MISSING",
  title: "Title missing",
  detail: "",
  recommendation: "",
  evidence: null,
};
const EVIDENCE = { run_id: 1, pages_crawled: 3 };
const COMPARISON = { baseline_run_id: 0, new_findings: [] };

// Replies `get_run` with the given statuses in turn, the last one repeating.
function runWithStatuses(...statuses: RunStatus[]) {
  let call = 0;
  return () => runSummary({ status: statuses[Math.min(call++, statuses.length - 1)] });
}

function doneReads() {
  return {
    get_findings: () => [FINDING],
    get_run_evidence: () => EVIDENCE,
    get_run_comparison: () => COMPARISON,
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

describe("useRun", () => {
  test("a run that is already done loads once, reads its results in one batch and does not poll", async () => {
    mockCommands({ get_run: () => runSummary({ status: "Done" }), ...doneReads() });
    const { result } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS * 4);

    expect(callsTo("get_run")).toEqual([{ runId: 1 }]);
    expect(callsTo("get_findings")).toEqual([{ runId: 1 }]);
    expect(callsTo("get_run_evidence")).toEqual([{ runId: 1 }]);
    expect(callsTo("get_run_comparison")).toEqual([{ runId: 1 }]);
    expect(result.current.run?.status).toBe("Done");
    expect(result.current.findings).toEqual([FINDING]);
    expect(result.current.evidence).toEqual(EVIDENCE);
    expect(result.current.comparison).toEqual(COMPARISON);
    expect(result.current.error).toBeNull();
  });

  test.each<[string, RunStatus]>([
    ["failed", { Failed: { cause: "Crawl error: refused" } }],
    ["cancelled", "Cancelled"],
  ])("polling stops once the run has %s, without reading results", async (_, terminal) => {
    mockCommands({ get_run: runWithStatuses(CRAWLING, terminal), ...doneReads() });
    const { result } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS * 5);

    expect(callsTo("get_run")).toHaveLength(2);
    expect(callsTo("get_findings")).toHaveLength(0);
    expect(result.current.run?.status).toEqual(terminal);
    expect(result.current.findings).toEqual([]);
    expect(result.current.evidence).toBeNull();
    expect(result.current.comparison).toBeNull();
  });

  test("an unfinished run is polled every 750 ms until it is done, a paused one included", async () => {
    mockCommands({
      get_run: runWithStatuses("Pending", { Paused: { reason: "memory" } }, CRAWLING, "Scoring", "Done"),
      ...doneReads(),
    });
    const { result } = renderHook(() => useRun(1));
    await advance(0);
    expect(callsTo("get_run")).toHaveLength(1);

    await advance(RUN_POLL_MS);
    expect(callsTo("get_run")).toHaveLength(2);
    expect(result.current.run?.status).toEqual({ Paused: { reason: "memory" } });

    await advance(RUN_POLL_MS * 3);
    expect(callsTo("get_run")).toHaveLength(5);
    expect(result.current.findings).toEqual([FINDING]);

    await advance(RUN_POLL_MS * 4);
    expect(callsTo("get_run")).toHaveLength(5);
  });

  test.each([
    ["a run that does not exist", { type: "AuditNotFound" }, "Audit Not Found"],
    [
      "a run of another account",
      { type: "Forbidden", message: "This audit belongs to another signed-in account." },
      "This audit belongs to another signed-in account.",
    ],
    ["a command the native side lacks", "Command get_run not found", "Command get_run not found"],
  ])("%s shows its error and keeps polling", async (_, failure, text) => {
    mockCommands({
      get_run: () => {
        throw failure;
      },
    });
    const { result } = renderHook(() => useRun(7));
    await advance(RUN_POLL_MS * 3);

    expect(result.current.error).toBe(text);
    expect(result.current.run).toBeNull();
    expect(callsTo("get_run")).toHaveLength(4);
  });

  test("a failed poll keeps the last run shown and the next success clears the error", async () => {
    let call = 0;
    mockCommands({
      get_run: () => {
        call += 1;
        if (call === 2) throw { type: "Database", message: "lock poisoned" };
        return runSummary({ status: call < 3 ? CRAWLING : "Scoring" });
      },
    });
    const { result } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS);
    expect(result.current.error).toBe("lock poisoned");
    expect(result.current.run?.status).toEqual(CRAWLING);

    await advance(RUN_POLL_MS);
    expect(result.current.error).toBeNull();
    expect(result.current.run?.status).toBe("Scoring");
  });

  test("a done run whose evidence and comparison fail still shows its findings, without error", async () => {
    mockCommands({
      get_run: () => runSummary({ status: "Done" }),
      get_findings: () => [FINDING],
      get_run_evidence: () => {
        throw { type: "Database", message: "bad evidence" };
      },
      get_run_comparison: () => {
        throw "Command get_run_comparison not found";
      },
    });
    const { result } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS * 3);

    expect(result.current.findings).toEqual([FINDING]);
    expect(result.current.evidence).toBeNull();
    expect(result.current.comparison).toBeNull();
    expect(result.current.error).toBeNull();
    expect(callsTo("get_run")).toHaveLength(1);
  });

  test("a run that turns Done is shown with its findings, never as done without them", async () => {
    const findings = deferred<unknown[]>();
    mockCommands({
      ...doneReads(),
      get_run: runWithStatuses("Scoring", "Done"),
      get_findings: () => findings.promise,
    });
    const { result } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS);
    expect(callsTo("get_findings")).toHaveLength(1);
    // The findings are still on their way: the run stays as it was last shown.
    expect(result.current.run?.status).toBe("Scoring");
    expect(result.current.findings).toEqual([]);

    await settle(() => findings.resolve([FINDING]));
    expect(result.current.run?.status).toBe("Done");
    expect(result.current.findings).toEqual([FINDING]);
    expect(result.current.evidence).toEqual(EVIDENCE);
  });

  test("a done run whose findings fail shows the error and retries the three reads each tick", async () => {
    let findingsCalls = 0;
    mockCommands({
      ...doneReads(),
      get_run: () => runSummary({ status: "Done" }),
      get_findings: () => {
        findingsCalls += 1;
        if (findingsCalls < 3) throw { type: "Database", message: "busy" };
        return [FINDING];
      },
    });
    const { result } = renderHook(() => useRun(1));
    await advance(0);
    expect(result.current.error).toBe("busy");
    expect(result.current.findings).toEqual([]);

    await advance(RUN_POLL_MS * 2);
    expect(result.current.findings).toEqual([FINDING]);
    expect(callsTo("get_run_evidence")).toHaveLength(3);

    await advance(RUN_POLL_MS * 3);
    expect(callsTo("get_run")).toHaveLength(3);
  });

  test("a tick waits for the reply before it, so an older status never lands after Done", async () => {
    const { replies, handler } = deferredReplies<RunSummary>();
    mockCommands({ ...doneReads(), get_run: handler });
    const { result } = renderHook(() => useRun(1));
    await settle(() => replies[0].resolve(runSummary({ status: CRAWLING })));

    // A slow reply: the ticks that fall while it is out call nothing.
    await advance(RUN_POLL_MS * 3);
    expect(replies).toHaveLength(2);
    await settle(() => replies[1].resolve(runSummary({ status: CRAWLING })));
    await advance(RUN_POLL_MS);
    expect(replies).toHaveLength(3);
    await settle(() => replies[2].resolve(runSummary({ status: "Done" })));

    expect(result.current.run?.status).toBe("Done");
    expect(result.current.findings).toEqual([FINDING]);
    await advance(RUN_POLL_MS * 4);
    expect(replies).toHaveLength(3);
  });

  test("switching to another run ignores the late reply for the first and drops what it knew", async () => {
    const first = deferred<RunSummary>();
    mockCommands({
      ...doneReads(),
      get_run: ({ runId }) => (runId === 1 ? first.promise : runSummary({ id: 2, status: "Done" })),
    });
    const { result, rerender } = renderHook(({ id }) => useRun(id), { initialProps: { id: 1 } });
    rerender({ id: 2 });
    await advance(0);
    await settle(() => first.resolve(runSummary({ id: 1, status: CRAWLING })));

    expect(result.current.run?.id).toBe(2);
    await advance(RUN_POLL_MS * 3);
    expect(callsTo("get_run")).toEqual([{ runId: 1 }, { runId: 2 }]);
  });

  test("a change of run id resets every field before the new run answers", async () => {
    mockCommands({
      ...doneReads(),
      get_run: ({ runId }) => (runId === 1 ? runSummary({ status: "Done" }) : new Promise(() => {})),
    });
    const { result, rerender } = renderHook(({ id }) => useRun(id), {
      initialProps: { id: 1 as number | null },
    });
    await advance(0);
    expect(result.current.findings).toHaveLength(1);

    rerender({ id: 2 });
    await advance(0);
    expect(result.current.run).toBeNull();
    expect(result.current.findings).toEqual([]);
    expect(result.current.evidence).toBeNull();

    rerender({ id: null });
    await advance(RUN_POLL_MS * 2);
    expect(callsTo("get_run")).toHaveLength(2);
  });

  test("an unmounted report stops polling", async () => {
    mockCommands({ get_run: () => runSummary({ status: CRAWLING }) });
    const { unmount } = renderHook(() => useRun(1));
    await advance(RUN_POLL_MS);
    unmount();
    await advance(RUN_POLL_MS * 4);
    expect(callsTo("get_run")).toHaveLength(2);
  });

  test("cancelAudit sends the run id and shows a refusal", async () => {
    mockCommands({
      get_run: () => runSummary({ status: CRAWLING }),
      cancel_audit: () => {
        throw { type: "Database", message: "disk full" };
      },
    });
    const { result } = renderHook(() => useRun(1));
    await advance(0);
    await settle(() => void result.current.cancelAudit(1));

    expect(callsTo("cancel_audit")).toEqual([{ runId: 1 }]);
    expect(result.current.error).toBe("disk full");
  });
});
