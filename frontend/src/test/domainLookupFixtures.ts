import type { DomainLookupResult } from "../api/types";

export function lookupResult(overrides: Partial<DomainLookupResult> = {}): DomainLookupResult {
  return {
    input: "example.com",
    domain: "example.com",
    claim_status: "Registered",
    claim_summary: "Registry data shows an active domain record. Treat this name as claimed.",
    registration: null,
    dns_records: [],
    nameservers: [],
    http_probes: [],
    signals: [],
    warnings: [],
    ...overrides,
  };
}
