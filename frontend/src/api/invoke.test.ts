import { afterEach, describe, expect, test, vi } from "vitest";
import { invoke } from "./invoke";

function stubServer(status: number, body: string) {
  const fetchMock = vi.fn(async () => new Response(body, { status }));
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => {
  vi.unstubAllGlobals();
  window.location.hash = "";
});

describe("invoke", () => {
  test("posts the arguments with the page token and resolves with the value", async () => {
    window.location.hash = "#token=abc%2F1";
    const fetchMock = stubServer(200, JSON.stringify({ ok: true, value: { id: 4 } }));
    await expect(invoke("get_run", { runId: 4 })).resolves.toEqual({ id: 4 });

    expect(fetchMock).toHaveBeenCalledWith("/ipc/get_run", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Zelqor-Token": "abc/1" },
      body: '{"runId":4}',
    });
  });

  test("sends an empty object when no arguments are given", async () => {
    const fetchMock = stubServer(200, JSON.stringify({ ok: true, value: [] }));
    await invoke("list_sites");
    expect(fetchMock.mock.calls[0]).toEqual([expect.any(String), expect.objectContaining({ body: "{}" })]);
  });

  test.each([
    ["the error object", { type: "AuditNotFound" }],
    ["the bridge's text", "Command get_run not found"],
  ])("rejects with %s", async (_, error) => {
    stubServer(200, JSON.stringify({ ok: false, error }));
    await expect(invoke("get_run", { runId: 1 })).rejects.toEqual(error);
  });

  test("rejects with a text when the server refuses the call without an envelope", async () => {
    stubServer(403, "forbidden");
    await expect(invoke("list_sites")).rejects.toBe("The page server answered HTTP 403.");
  });
});
