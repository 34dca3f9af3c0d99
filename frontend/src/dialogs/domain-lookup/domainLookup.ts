// The domain lookup dialog's rules: reading a typed name into label and extension, composing the
// domain, the cumulative detail levels, the plain-text summary and the error texts.

import { commandErrorText, readableErrorText } from "../../api/errors";
import type { DomainLookupOptions, DomainLookupResult } from "../../api/types";
import type { Tone } from "../../lib/tones";

export const DOMAIN_EXTENSIONS = [
  "com",
  "net",
  "org",
  "io",
  "co",
  "dev",
  "app",
  "ai",
  "me",
  "info",
  "biz",
  "us",
  "uk",
  "ca",
] as const;

// The selector's value for an extension typed by hand.
export const CUSTOM_EXTENSION = "custom";

export type DetailLevelId = "signals" | "registry" | "dns" | "http";

// Cumulative: a selected level implies every level before it.
export const DETAIL_LEVELS: ReadonlyArray<{ id: DetailLevelId; label: string; hint: string }> = [
  { id: "signals", label: "Signals", hint: "Short bullets" },
  { id: "registry", label: "Registry", hint: "Registrar + dates" },
  { id: "dns", label: "DNS", hint: "Full records" },
  { id: "http", label: "HTTP", hint: "Reachability" },
];

export type ClaimStatus = DomainLookupResult["claim_status"];

export const CLAIM_STATUS_LABELS: Record<ClaimStatus, string> = {
  Registered: "Registered",
  LikelyAvailable: "Likely available",
  Inconclusive: "Inconclusive",
};

export const CLAIM_STATUS_STYLES: Record<ClaimStatus, Tone> = {
  Registered: "red",
  LikelyAvailable: "green",
  Inconclusive: "amber",
};

const MAX_SUMMARY_SIGNALS = 8;
const MAX_SUMMARY_RECORDS = 24;

const keepNameCharacters = (text: string) => text.replace(/[^a-z0-9-]/g, "");

// What the name field keeps of a keystroke: lower case, no leading "www.", letters, digits, "-".
export function filterNameInput(text: string): string {
  return keepNameCharacters(text.toLowerCase().replace(/^www\./, ""));
}

export function filterExtensionInput(text: string): string {
  return keepNameCharacters(text.toLowerCase());
}

// An IPv4 address in dotted numbers or an IPv6 address in brackets: no domain name to offer.
// `authority` is the host with its port, if any.
const isIpAddressHost = (authority: string) =>
  authority.startsWith("[") || /^[0-9]+(\.[0-9]+)*\.*$/.test(authority.split(":")[0]);

export function parseDomainInput(text: string): { label: string; extension: string } {
  let host = text.trim().toLowerCase().replace(/^https?:\/\//, "").replace(/^www\./, "");
  if (isIpAddressHost(host.split("/")[0])) return { label: "", extension: "com" };
  host = host.split("/")[0].split(":")[0].replace(/\.+$/, "");
  if (host === "") return { label: "", extension: "com" };
  const lastDot = host.lastIndexOf(".");
  if (lastDot <= 0 || lastDot === host.length - 1) return { label: keepNameCharacters(host), extension: "com" };
  const extension = keepNameCharacters(host.slice(lastDot + 1));
  return { label: keepNameCharacters(host.slice(0, lastDot)), extension: extension === "" ? "com" : extension };
}

export function cleanDomainLabel(text: string): string {
  return keepNameCharacters(text.trim().toLowerCase().replace(/^www\./, "")).replace(/^-+|-+$/g, "");
}

export function composeDomain(name: string, extension: string): string {
  const label = cleanDomainLabel(name);
  const ext = extension.trim().toLowerCase().replace(/^\./, "");
  return label === "" || ext === "" ? "" : `${label}.${ext}`;
}

export function lookupOptionsFor(levels: readonly DetailLevelId[]): DomainLookupOptions {
  return {
    include_signals: levels.length > 0,
    include_full_dns: levels.includes("dns"),
    include_http: levels.includes("http"),
  };
}

export function toggleDetailLevel(levels: readonly DetailLevelId[], id: DetailLevelId): DetailLevelId[] {
  const ids = DETAIL_LEVELS.map((level) => level.id);
  const position = ids.indexOf(id);
  return levels.includes(id) ? ids.slice(0, position) : ids.slice(0, position + 1);
}

// True when the current levels ask for something the last lookup did not load.
export function isStaleResult(used: DomainLookupOptions | null, levels: readonly DetailLevelId[]): boolean {
  if (used === null) return false;
  const wanted = lookupOptionsFor(levels);
  return (
    (wanted.include_full_dns && !used.include_full_dns) ||
    (wanted.include_http && !used.include_http) ||
    (wanted.include_signals && !used.include_signals)
  );
}

const present = (value: string | null): value is string => value !== null && value !== "";

export function buildLookupSummary(result: DomainLookupResult, levels: readonly DetailLevelId[]): string {
  const lines = [`${result.domain} — ${CLAIM_STATUS_LABELS[result.claim_status]}`, result.claim_summary];
  if (levels.includes("signals") && result.signals.length > 0) {
    lines.push("", "Signals:", ...result.signals.slice(0, MAX_SUMMARY_SIGNALS).map((signal) => `- ${signal}`));
  }
  const registration = result.registration;
  if (levels.includes("registry") && registration !== null) {
    lines.push("", "Registry:");
    if (present(registration.registrar)) lines.push(`Registrar: ${registration.registrar}`);
    if (present(registration.created)) lines.push(`Registered: ${registration.created}`);
    if (present(registration.expires)) lines.push(`Expires: ${registration.expires}`);
    if (registration.statuses.length > 0) lines.push(`Statuses: ${registration.statuses.join(", ")}`);
  }
  const records = result.dns_records;
  if (levels.includes("dns") && records.length > 0) {
    lines.push("", "DNS:");
    for (const record of records.slice(0, MAX_SUMMARY_RECORDS)) {
      lines.push(`${record.record_type} ${record.name} -> ${record.value}`);
    }
    if (records.length > MAX_SUMMARY_RECORDS) lines.push(`… ${records.length - MAX_SUMMARY_RECORDS} more records`);
  }
  if (levels.includes("http") && result.http_probes.length > 0) {
    lines.push("", "HTTP:");
    for (const probe of result.http_probes) {
      lines.push(`${probe.url} — ${probe.reachable ? (probe.status_code ?? "live") : "no response"}`);
    }
  }
  if (result.warnings.length > 0) {
    lines.push("", "Notes:", ...result.warnings.map((warning) => `- ${warning}`));
  }
  return `${lines.join("\n").trim()}\n`;
}

export function lookupErrorText(failure: unknown): string {
  return commandErrorText(failure, "The lookup could not be completed. Check the name and try again.");
}

export function summaryCopyErrorText(failure: unknown): string {
  return readableErrorText(failure, "Copy failed. Select the summary and copy it manually.");
}
