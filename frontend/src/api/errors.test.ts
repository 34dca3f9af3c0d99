import { describe, expect, test } from "vitest";
import { accountErrorText, commandErrorText, readableErrorText, runErrorText } from "./errors";
import { isTerminalStatus } from "./status";
import type { RunStatus } from "./types";

describe("commandErrorText", () => {
  test.each<[string, unknown, string]>([
    ["a text", "Command list_sites not found", "Command list_sites not found"],
    ["an empty text", "", ""],
    ["an object with a message", { type: "Database", message: "locked" }, "locked"],
    ["a message that is not a text", { message: 12 }, "12"],
    ["an object without message", { type: "AuditNotFound" }, "Fallback."],
    ["null", null, "Fallback."],
  ])("%s", (_, failure, text) => {
    expect(commandErrorText(failure, "Fallback.")).toBe(text);
  });
});

describe("readableErrorText", () => {
  test.each<[string, unknown, string]>([
    ["a text", "Denied", "Denied"],
    ["a blank text", "  ", "Fallback."],
    ["an error with a message", new DOMException("Document is not focused.", "NotAllowedError"), "Document is not focused."],
    ["a message that is not a text", { message: 12 }, "12"],
    ["a blank message", { type: "Io", message: " " }, "Fallback."],
    ["an error without message", new Error(), "Fallback."],
    ["a type alone", { type: "AuditNotFound" }, "Fallback."],
  ])("%s", (_, failure, text) => {
    expect(readableErrorText(failure, "Fallback.")).toBe(text);
  });
});

describe("runErrorText", () => {
  test.each<[string, unknown, string]>([
    ["a text", "Command get_run not found", "Command get_run not found"],
    ["a message", { type: "Forbidden", message: "Nope." }, "Nope."],
    ["a type alone", { type: "AuditNotFound" }, "Audit Not Found"],
    ["an empty message", { type: "Database", message: "" }, ""],
    ["a message that is not a text", { type: "AuditNotFound", message: 12 }, "Audit Not Found"],
    ["neither", undefined, "The audit could not be loaded."],
  ])("%s", (_, failure, text) => {
    expect(runErrorText(failure)).toBe(text);
  });
});

describe("accountErrorText", () => {
  test.each<[string, unknown, string]>([
    ["a text", "Login has not been started.", "Login has not been started."],
    ["a blank text", " ", "Account action failed."],
    ["a message", { type: "Unauthorized", message: "Session expired." }, "Session expired."],
    ["an empty message with a type", { type: "ServiceUnavailable", message: "" }, "Service Unavailable"],
    ["no message with a type", { type: "Io" }, "Io"],
    ["an object with neither", {}, "Account action failed."],
  ])("%s", (_, failure, text) => {
    expect(accountErrorText(failure)).toBe(text);
  });
});

describe("isTerminalStatus", () => {
  test.each<[RunStatus, boolean]>([
    ["Done", true],
    ["Cancelled", true],
    [{ Failed: { cause: "x" } }, true],
    ["Pending", false],
    ["Scoring", false],
    [{ Crawling: { crawled: 0, total: 1 } }, false],
    [{ Analyzing: { analyzed: 0, total: 1 } }, false],
    [{ Paused: { reason: "memory" } }, false],
  ])("%j is terminal: %s", (status, terminal) => {
    expect(isTerminalStatus(status)).toBe(terminal);
  });
});
