import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { GovernorState } from "../api/types";
import { advance, callsTo, deferred, mockCommands, settle } from "../test/commands";
import { GOVERNOR_POLL_MS, useGovernorState } from "./useGovernorState";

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
