// The playbook must answer exactly the finding codes the audit engine can write: a code added to
// the rules without an entry (or an entry whose rule is gone) fails here. The engine's codes are
// read from its C++ sources, so no copy of the list can drift.
import { expect, test } from "vitest";
import { RemediationPlaybook } from "./playbook";

const AUDIT_SOURCES: Record<string, string> = import.meta.glob("../../../src/audit/**/*.{cpp,hpp}", {
  query: "?raw",
  import: "default",
  eager: true,
});

// Comments are dropped first: they quote codes as examples. What is left of the engine's upper
// snake case string literals are its finding codes.
function engineFindingCodes(): Set<string> {
  const codes = new Set<string>();
  for (const source of Object.values(AUDIT_SOURCES)) {
    const code = source
      .replace(/\/\*[\s\S]*?\*\//g, "")
      .replace(/("(?:[^"\\\n]|\\.)*")|\/\/[^\n]*/g, (_, literal: string | undefined) => literal ?? "");
    for (const [, literal] of code.matchAll(/"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"/g)) codes.add(literal);
  }
  return codes;
}

test("the playbook's codes are the engine's finding codes, one entry each", () => {
  expect(Object.keys(AUDIT_SOURCES).length).toBeGreaterThan(0);
  const engine = engineFindingCodes();
  const playbook = RemediationPlaybook.map((entry) => entry.code);

  expect(new Set(playbook).size).toBe(playbook.length);
  expect([...playbook].sort()).toEqual([...engine].sort());
});
