// The playbook must answer exactly the finding codes the audit engine can write: a code added to
// the rules without an entry (or an entry whose rule is gone) fails here. The engine's codes are
// read from its C++ sources, so no copy of the list can drift.
import { expect, test } from "vitest";
import { SITE_ONLY_CODES } from "../report/pathTo90";
import { RemediationPlaybook } from "./playbook";

const AUDIT_SOURCES: Record<string, string> = import.meta.glob("../../../src/audit/**/*.{cpp,hpp}", {
  query: "?raw",
  import: "default",
  eager: true,
});

// Comments are dropped first: they quote codes as examples. What is left of the engine's upper
// snake case string literals are its finding codes.
function findingCodes(sources: readonly string[]): Set<string> {
  const codes = new Set<string>();
  for (const source of sources) {
    const code = source
      .replace(/\/\*[\s\S]*?\*\//g, "")
      .replace(/("(?:[^"\\\n]|\\.)*")|\/\/[^\n]*/g, (_, literal: string | undefined) => literal ?? "");
    for (const [, literal] of code.matchAll(/"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"/g)) codes.add(literal);
  }
  return codes;
}

function codesOf(file: string): string[] {
  const source = AUDIT_SOURCES[`../../../src/audit/${file}`];
  expect(source, file).toBeDefined();
  return [...findingCodes([source])].sort();
}

test("the playbook's codes are the engine's finding codes, one entry each", () => {
  expect(Object.keys(AUDIT_SOURCES).length).toBeGreaterThan(0);
  const engine = findingCodes(Object.values(AUDIT_SOURCES));
  const playbook = RemediationPlaybook.map((entry) => entry.code);

  expect(new Set(playbook).size).toBe(playbook.length);
  expect([...playbook].sort()).toEqual([...engine].sort());
});

// Path to 90+ leaves these checks out of single-page and non-local runs.
test("the site-only codes are the engine's site rules, and the Local entries its local-business rules", () => {
  expect([...SITE_ONLY_CODES].sort()).toEqual(codesOf("site_findings.cpp"));
  const local = RemediationPlaybook.filter((entry) => entry.category === "Local").map((entry) => entry.code);
  expect(local.sort()).toEqual(codesOf("local_rules.cpp"));
});
