import { expect, test } from "vitest";
import { auditStartErrorText } from "./auditStartErrorText";
import { normalizeAuditUrl } from "./normalizeAuditUrl";

test.each([
  ["a bare host gets https and a path", "example.com", "https://example.com/"],
  ["blanks around are trimmed", "  example.com/shop  ", "https://example.com/shop"],
  ["http is kept", "http://example.com", "http://example.com/"],
  ["a scheme in capitals is kept and lower-cased", "HTTPS://Example.COM/A", "https://example.com/A"],
  ["a host with a port", "localhost:8080/x?q=1", "https://localhost:8080/x?q=1"],
  ["query and fragment survive", "example.com/?a=b#top", "https://example.com/?a=b#top"],
  ["an empty text", "", null],
  ["blanks only", "   ", null],
  ["a blank inside the host", "exa mple.com", null],
  ["an ftp address", "ftp://files.example.com/", null],
  ["another scheme in capitals", "FILE:///etc/passwd", null],
  ["a javascript address without slashes", "javascript:alert(1)", null],
])("%s: %j gives %j", (_, typed, expected) => {
  expect(normalizeAuditUrl(typed)).toBe(expected);
});

test.each<[string, unknown, string]>([
  ["a native refusal", { type: "Crawl", message: "An audit is already running for this site." }, "An audit is already running for this site."],
  ["a bridge text", "Command start_audit not found", "Command start_audit not found"],
  ["a blank text", "  ", "The audit could not be started."],
  ["an error without message", { type: "AuditNotFound" }, "The audit could not be started."],
  ["a blank message", { type: "Database", message: "" }, "The audit could not be started."],
  ["nothing usable", null, "The audit could not be started."],
])("auditStartErrorText of %s", (_, failure, text) => {
  expect(auditStartErrorText(failure)).toBe(text);
});
