import { describe, expect, test } from "vitest";
import type { DnsRecord } from "../../api/types";
import { lookupResult } from "../../test/domainLookupFixtures";
import {
  buildLookupSummary,
  cleanDomainLabel,
  composeDomain,
  isStaleResult,
  lookupErrorText,
  lookupOptionsFor,
  parseDomainInput,
  summaryCopyErrorText,
  toggleDetailLevel,
  type DetailLevelId,
} from "./domainLookup";

const ALL: DetailLevelId[] = ["signals", "registry", "dns", "http"];

describe("parseDomainInput", () => {
  test.each([
    ["", "", "com"],
    ["   ", "", "com"],
    ["example.com", "example", "com"],
    ["  HTTPS://WWW.Example.IO:8443/path  ", "example", "io"],
    ["http://www.www.shop.dev", "wwwshop", "dev"],
    ["shop.example.co.uk", "shopexampleco", "uk"], // the labels before the last are joined
    ["brand.xyz", "brand", "xyz"],
    ["localhost", "localhost", "com"],
    ["name...", "name", "com"],
    [".hidden", "hidden", "com"],
    ["my_site!.net", "mysite", "net"],
    ["site.é", "site", "com"],
    // An address is no name to look up.
    ["127.0.0.1", "", "com"],
    ["http://192.168.1.20:8080/admin", "", "com"],
    ["[::1]", "", "com"],
    ["https://[2001:db8::1]:8443/", "", "com"],
    ["1.2.3.4.", "", "com"],
    ["shop123.com", "shop123", "com"],
    ["123.shop", "123", "shop"],
  ])("%j gives %j and %j", (text, label, extension) => {
    expect(parseDomainInput(text)).toEqual({ label, extension });
  });
});

describe("composing the domain", () => {
  test.each([
    ["  WWW.My-Shop  ", "com", "my-shop.com"],
    ["--shop--", "io", "shop.io"],
    ["shop", " .UK ", "shop.uk"],
    ["www.", "com", ""],
    ["shop", "", ""],
    ["---", "com", ""],
  ])("%j and %j give %j", (name, extension, domain) => {
    expect(composeDomain(name, extension)).toBe(domain);
  });

  test("cleanDomainLabel removes one www. and every foreign character", () => {
    expect(cleanDomainLabel(" www.www.a_b-c ")).toBe("wwwab-c");
  });
});

describe("detail levels", () => {
  test.each<[DetailLevelId[], DetailLevelId, DetailLevelId[]]>([
    [["signals"], "signals", []],
    [ALL, "signals", []],
    [["signals"], "http", ALL],
    [[], "registry", ["signals", "registry"]],
    [ALL, "dns", ["signals", "registry"]],
    [["signals", "registry"], "registry", ["signals"]],
  ])("toggling %j with %s gives %j", (levels, id, next) => {
    expect(toggleDetailLevel(levels, id)).toEqual(next);
  });

  test("the options follow the levels", () => {
    expect(lookupOptionsFor([])).toEqual({ include_signals: false, include_full_dns: false, include_http: false });
    expect(lookupOptionsFor(["signals", "registry"])).toEqual({
      include_signals: true,
      include_full_dns: false,
      include_http: false,
    });
    expect(lookupOptionsFor(ALL)).toEqual({ include_signals: true, include_full_dns: true, include_http: true });
  });

  test("a result is stale only when more is asked than was loaded", () => {
    const signalsOnly = lookupOptionsFor(["signals"]);
    expect(isStaleResult(null, ALL)).toBe(false);
    expect(isStaleResult(signalsOnly, ["signals", "registry"])).toBe(false);
    expect(isStaleResult(signalsOnly, [])).toBe(false);
    expect(isStaleResult(signalsOnly, ["signals", "registry", "dns"])).toBe(true);
    expect(isStaleResult(lookupOptionsFor([]), ["signals"])).toBe(true);
    expect(isStaleResult(lookupOptionsFor(ALL), ["signals"])).toBe(false);
  });
});

describe("buildLookupSummary", () => {
  const result = lookupResult({
    registration: {
      registrar: "Fake Registrar",
      created: "2001-02-03",
      updated: "2024-01-01",
      expires: "",
      statuses: ["Active", "Client hold"],
      handle: "H-1",
    },
    dns_records: [{ record_type: "A", name: "example.com", value: "192.0.2.1", ttl: 60 }],
    http_probes: [
      { url: "https://example.com", reachable: true, status_code: 200, final_url: null, server: null },
      { url: "http://example.com", reachable: true, status_code: null, final_url: null, server: null },
      { url: "https://www.example.com", reachable: false, status_code: 404, final_url: null, server: null },
    ],
    signals: ["IPv4 (A): 192.0.2.1."],
    warnings: ["Check twice."],
  });

  test("writes the selected sections in order", () => {
    expect(buildLookupSummary(result, ALL)).toBe(
      [
        "example.com — Registered",
        "Registry data shows an active domain record. Treat this name as claimed.",
        "",
        "Signals:",
        "- IPv4 (A): 192.0.2.1.",
        "",
        "Registry:",
        "Registrar: Fake Registrar",
        "Registered: 2001-02-03",
        "Statuses: Active, Client hold",
        "",
        "DNS:",
        "A example.com -> 192.0.2.1",
        "",
        "HTTP:",
        "https://example.com — 200",
        "http://example.com — live",
        "https://www.example.com — no response",
        "",
        "Notes:",
        "- Check twice.",
        "",
      ].join("\n"),
    );
  });

  test("leaves out what is not selected and ends with one line feed", () => {
    expect(buildLookupSummary(lookupResult({ claim_status: "LikelyAvailable", claim_summary: "Free.", signals: ["x"] }), [])).toBe(
      "example.com — Likely available\nFree.\n",
    );
  });

  test("caps the signals at 8 and the records at 24", () => {
    const records: DnsRecord[] = Array.from({ length: 30 }, (_, i) => ({
      record_type: "TXT",
      name: "example.com",
      value: `v${i}`,
      ttl: null,
    }));
    const signals = Array.from({ length: 10 }, (_, i) => `signal ${i}`);
    const lines = buildLookupSummary(lookupResult({ dns_records: records, signals }), ALL).split("\n");
    expect(lines.filter((line) => line.startsWith("- signal"))).toHaveLength(8);
    expect(lines.filter((line) => line.startsWith("TXT "))).toHaveLength(24);
    expect(lines).toContain("TXT example.com -> v23");
    expect(lines).toContain("… 6 more records");
  });
});

describe("error texts", () => {
  test.each([
    ["Command lookup_domain not found", "Command lookup_domain not found"],
    ["", ""],
    [{ type: "InvalidUrl", message: "Enter a valid domain or URL." }, "Enter a valid domain or URL."],
    [{ type: "Lookup" }, "The lookup could not be completed. Check the name and try again."],
    [null, "The lookup could not be completed. Check the name and try again."],
  ])("lookupErrorText of %j", (failure, text) => {
    expect(lookupErrorText(failure)).toBe(text);
  });

  test.each([
    ["Denied", "Denied"],
    ["  ", "Copy failed. Select the summary and copy it manually."],
    [new DOMException("Document is not focused.", "NotAllowedError"), "Document is not focused."],
    [new Error(), "Copy failed. Select the summary and copy it manually."],
    [undefined, "Copy failed. Select the summary and copy it manually."],
  ])("summaryCopyErrorText of %j", (failure, text) => {
    expect(summaryCopyErrorText(failure)).toBe(text);
  });
});
