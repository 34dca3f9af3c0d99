import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { AuthSessionView } from "../api/types";
import { advance, callsTo, deferred, mockCommands, settle } from "../test/commands";
import { SIGNED_OUT, useAuthSession } from "./useAuthSession";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const CONFIGURED: AuthSessionView = { ...SIGNED_OUT, configured: true };
const SIGNED_IN: AuthSessionView = {
  authenticated: true,
  configured: true,
  email: "ana@example.com",
  groups: ["staff"],
};

describe("useAuthSession", () => {
  test("reads the session once when it starts", async () => {
    mockCommands({ get_auth_session: () => CONFIGURED });
    const { result } = renderHook(() => useAuthSession());
    expect(result.current.loading).toBe(true);
    expect(result.current.session).toEqual(SIGNED_OUT);
    await advance(60_000);
    expect(result.current.session).toEqual(CONFIGURED);
    expect(result.current.loading).toBe(false);
    expect(callsTo("get_auth_session")).toHaveLength(1);
  });

  test("sign-in shows progress, waits for the browser, then shows the session", async () => {
    const completion = deferred<AuthSessionView>();
    mockCommands({
      get_auth_session: () => CONFIGURED,
      start_login: () => "https://id.example.com/authorize?x",
      complete_login: () => completion.promise,
    });
    const { result } = renderHook(() => useAuthSession());
    await advance(0);
    await settle(() => void result.current.signIn());
    expect(result.current.busy).toBe(true);
    expect(result.current.status).toBe("Complete sign in in your browser.");
    expect(callsTo("complete_login")).toHaveLength(1);

    await settle(() => completion.resolve(SIGNED_IN));
    expect(result.current.session).toEqual(SIGNED_IN);
    expect(result.current.status).toBe("Signed in.");
    expect(result.current.busy).toBe(false);
  });

  test.each([
    ["a service failure without message", { type: "ServiceUnavailable", message: "" }, "Service Unavailable"],
    ["an unauthorized answer", { type: "Unauthorized", message: "State mismatch." }, "State mismatch."],
    ["a blank text", "   ", "Account action failed."],
    ["a bridge text", "Command start_login not found", "Command start_login not found"],
    ["a value that is neither", 7, "Account action failed."],
  ])("a sign-in that fails with %s clears the status and shows its text", async (_, failure, text) => {
    mockCommands({
      get_auth_session: () => CONFIGURED,
      start_login: () => {
        throw failure;
      },
    });
    const { result } = renderHook(() => useAuthSession());
    await advance(0);
    await settle(() => void result.current.signIn());
    expect(result.current.error).toBe(text);
    expect(result.current.status).toBeNull();
    expect(result.current.busy).toBe(false);
    expect(callsTo("complete_login")).toHaveLength(0);
  });

  test("sign-out replaces the session, and its failure keeps it", async () => {
    let refuse = true;
    mockCommands({
      get_auth_session: () => SIGNED_IN,
      logout: () => {
        if (refuse) throw { type: "Io", message: "keychain locked" };
        return CONFIGURED;
      },
    });
    const { result } = renderHook(() => useAuthSession());
    await advance(0);
    await settle(() => void result.current.signOut());
    expect(result.current.error).toBe("keychain locked");
    expect(result.current.session).toEqual(SIGNED_IN);

    refuse = false;
    await settle(() => void result.current.signOut());
    expect(result.current.error).toBeNull();
    expect(result.current.status).toBe("Signed out.");
    expect(result.current.session).toEqual(CONFIGURED);
  });

  test("a failed session read shows its text and leaves the signed-out view", async () => {
    mockCommands({});
    const { result } = renderHook(() => useAuthSession());
    await advance(0);
    expect(result.current.error).toBe("Command get_auth_session not found");
    expect(result.current.session).toEqual(SIGNED_OUT);
    expect(result.current.loading).toBe(false);
  });
});
