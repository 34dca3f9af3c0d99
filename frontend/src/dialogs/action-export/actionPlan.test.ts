import { describe, expect, test } from "vitest";
import type { AuditMode } from "../../api/types";
import { ALL_FILTERS, type ActionFilters } from "../../playbook/types";
import { finding } from "../../test/fixtures";
import { formatAuditDate } from "../../lib/time";
import {
  buildActionPlan,
  collapseWhitespace,
  copyErrorText,
  DEFAULT_SECTIONS,
  filterSummary,
  scopeText,
  type PlanSections,
} from "./actionPlan";
import EMPTY_RUN_PLAN from "./golden/empty-run.txt?raw";
import SMALL_RUN_PLAN from "./golden/small-run.txt?raw";
import { SMALL_RUN, SMALL_RUN_FINDINGS } from "./golden/smallRun";

const RUN = SMALL_RUN;

function plan(overrides: { findings?: ReturnType<typeof finding>[]; filters?: Partial<ActionFilters>; format?: Partial<PlanSections>; header?: string } = {}) {
  return buildActionPlan({
    run: RUN,
    findings: overrides.findings ?? SMALL_RUN_FINDINGS,
    filters: { ...ALL_FILTERS, ...overrides.filters },
    format: { ...DEFAULT_SECTIONS, ...overrides.format },
    header: overrides.header ?? "",
  });
}

describe("buildActionPlan", () => {
  test("a small run, every section on, matches its golden text byte for byte", () => {
    expect(plan()).toBe(SMALL_RUN_PLAN);
  });

  test("a run without findings matches its golden text", () => {
    expect(plan({ findings: [] })).toBe(EMPTY_RUN_PLAN);
  });

  test("filters that match nothing read like an empty run, with their summary and a count of 0", () => {
    const text = plan({ filters: { category: "Local", severity: "Info" } });
    expect(text).toBe(EMPTY_RUN_PLAN.replace("Filter: All", "Filter: Local · Info"));
  });

  test("without the context block the title's empty line is followed by the agent prompt", () => {
    expect(plan({ format: { context: false } })).toMatch(/^Zelqor action plan\n=+\n\nAGENT PROMPT\n/);
  });

  test.each([
    ["blanks only", "   ", "Zelqor action plan\n"],
    ["surrounding blanks", "  repo: shop, branch main \n", "repo: shop, branch main\n\nZelqor action plan\n"],
  ])("a header of %s", (_, header, start) => {
    expect(plan({ header }).startsWith(start)).toBe(true);
  });

  test("each section switch removes its block; an entry without a snippet never shows the heading", () => {
    const everything = plan();
    const cases: [keyof PlanSections, RegExp][] = [
      ["meta", /^Code: /m],
      ["detail", /^Detail:$/m],
      ["evidence", /^Evidence:$/m],
      ["steps", /^Recommended steps:$/m],
      ["snippet", /^Starting point:$/m],
      ["verification", /^Verification criteria:$/m],
    ];
    for (const [key, marker] of cases) {
      expect(everything, key).toMatch(marker);
      expect(plan({ format: { [key]: false } }), key).not.toMatch(marker);
    }
    const fallbackOnly = plan({ findings: [SMALL_RUN_FINDINGS[2]] });
    expect(fallbackOnly).not.toMatch(/Starting point:/);
  });

  test("with every section off the tasks are bare numbered titles and the text ends in one line feed", () => {
    const off = Object.fromEntries(Object.keys(DEFAULT_SECTIONS).map((key) => [key, false]));
    const text = plan({ format: off });
    expect(text.endsWith("2. Page title is missing\n------------------------\n\n3. Odd finding title\n--------------------\n")).toBe(true);
  });

  test.each([
    ["an empty title", "", 1, "1. ", 12],
    ["a title of 100 characters", "x".repeat(100), 1, `1. ${"x".repeat(100)}`, 80],
    ["action 10 gets a rule one shorter than its line", "Ten", 10, "10. Ten", 12],
    ["action 10 with a longer title", "Tenth title", 10, "10. Tenth title", 14],
  ])("the rule under %s", (_, title, position, line, dashes) => {
    const findings = Array.from({ length: position }, (_, index) =>
      finding({ id: index + 1, code: "TITLE_LENGTH", title: index + 1 === position ? title : "Other" }),
    );
    const lines = plan({ findings, format: { meta: false, detail: false, evidence: false, steps: false, verification: false } }).split("\n");
    const at = lines.indexOf(line);
    expect(at).toBeGreaterThan(0);
    expect(lines[at + 1]).toBe("-".repeat(dashes));
  });

  test("an evidence of null reads as missing, like the empty text", () => {
    const withNull = plan({ findings: [{ ...SMALL_RUN_FINDINGS[0], evidence: null }] });
    expect(withNull).toContain("Evidence:\nNo supporting evidence was recorded.\n");
  });

  test("trailing blanks of the last block are removed, and the text still ends in one line feed", () => {
    const text = plan({
      findings: [{ ...SMALL_RUN_FINDINGS[0], evidence: "kept  \n\n  " }],
      format: { steps: false, snippet: false, verification: false },
    });
    expect(text.endsWith("Evidence:\nkept\n")).toBe(true);
  });
});

describe("plan helpers", () => {
  test.each<[Partial<ActionFilters>, string]>([
    [{}, "All"],
    [{ category: "Seo", severity: "Critical", effort: "Low" }, "SEO · Critical · Low effort"],
    [{ category: "SpunContent" }, "Content"],
    [{ effort: "High" }, "High effort"],
  ])("filterSummary of %j", (filters, text) => {
    expect(filterSummary({ ...ALL_FILTERS, ...filters })).toBe(text);
  });

  test.each<[AuditMode, string]>([
    ["SingleUrl", "Single page"],
    [{ SiteCrawl: { max_pages: 250 } }, "Site crawl (page budget: 250)"],
    [{ Competitor: { competitors: ["https://a.test/"], max_pages_each: 5 } }, "Competitor review (1 competitors, page budget: 5 each)"],
  ])("scopeText of %j", (mode, text) => {
    expect(scopeText(mode)).toBe(text);
  });

  test.each([
    ["2026-12-01 10:00:00", "2026-12-01T10:00:00.000Z"],
    ["2026-12-01T10:00:00", "2026-12-01T10:00:00.000Z"],
    ["2026-12-01 10:00:00+02:00", "2026-12-01T08:00:00.000Z"],
    ["2026-12-01 10:00:00-0130", "2026-12-01T11:30:00.000Z"],
    ["2026-12-01T10:00:00.5z", "2026-12-01T10:00:00.500Z"],
    ["2026-02-30 10:00:00", "2026-02-30 10:00:00"],
    ["yesterday", "yesterday"],
  ])("formatAuditDate(%s)", (text, iso) => {
    expect(formatAuditDate(text)).toBe(iso);
  });

  test.each([
    ["blanks, tabs, line breaks and no-break spaces", " a \t b\r\n\u2003c\u00a0 ", "a b c"],
    ["the next-line control, which is white space", "\u0085a\u0085\u0085b\u0085", "a b"],
    ["the byte order mark, which is not", "\ufeffa\ufeff b", "\ufeffa\ufeff b"],
  ])("collapseWhitespace folds %s", (_, text, collapsed) => {
    expect(collapseWhitespace(text)).toBe(collapsed);
  });

  test.each([
    ["a text", "Write permission denied.", "Write permission denied."],
    ["an error object", new DOMException("Document is not focused.", "NotAllowedError"), "Document is not focused."],
    ["a blank text", "  ", null],
    ["an object with a blank message", { message: "" }, null],
    ["nothing", null, null],
  ])("copyErrorText of %s", (_, failure, text) => {
    expect(copyErrorText(failure)).toBe(text ?? "The action plan could not be copied. Select the text and copy it manually.");
  });
});
