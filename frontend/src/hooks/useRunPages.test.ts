import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RunPages } from "../api/types";
import { advance, deferredReplies, mockCommands, settle, type Deferred } from "../test/commands";
import { pageRow, pagesSummary } from "../test/fixtures";
import { useRunPages } from "./useRunPages";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const pagesOf = (...ids: number[]): RunPages => ({
  pages: ids.map((id) => pageRow({ id, url: `https://example.com/${id}` })),
  summary: pagesSummary({ total_pages: ids.length }),
});

describe("useRunPages", () => {
  test.each([
    ["a reply", (reply: Deferred<RunPages>) => reply.resolve(pagesOf(1))],
    ["a failure", (reply: Deferred<RunPages>) => reply.reject({ type: "Database", message: "locked" })],
  ])("%s of the first load that answers after a refresh's newer rows changes nothing", async (_, answerLate) => {
    const { replies, handler } = deferredReplies<RunPages>();
    mockCommands({ get_run_pages: handler });
    const { result } = renderHook(() => useRunPages(7));
    await advance(0);
    await settle(() => void result.current.refresh());
    expect(replies).toHaveLength(2);

    await settle(() => replies[1].resolve(pagesOf(1, 2)));
    await settle(() => answerLate(replies[0]));

    expect(result.current.pages.map((page) => page.id)).toEqual([1, 2]);
    expect(result.current.error).toBeNull();
    expect(result.current.loaded).toBe(true);
  });
});
