import { describe, expect, test } from "vitest";
import type { FindingSeverity } from "../api/types";
import { finding } from "../test/fixtures";
import { actionPriority, playbookFor, RemediationPlaybook, selectActions } from "./playbook";
import { ALL_FILTERS, type ActionFilters } from "./types";

describe("playbookFor", () => {
  test("a known code gets its table entry", () => {
    const entry = playbookFor(finding({ code: "TITLE_MISSING", severity: "Warning" }));
    expect(entry.label).toBe("Unique page title");
    expect(entry.impact).toBe("High");
    expect(entry.snippet).toBe("<title>Primary topic — Specific value</title>");
  });

  test.each<[string, string, FindingSeverity, string, number]>([
    ["an unknown code of severity Critical", "NEW_RULE", "Critical", "Critical", 420],
    ["an unknown code of severity Warning", "NEW_RULE", "Warning", "Medium", 220],
    ["an unknown code of severity Info", "NEW_RULE", "Info", "Medium", 220],
    ["a known code in lower case", "title_missing", "Info", "Medium", 220],
  ])("%s falls back to the finding itself", (_, code, severity, impact, priority) => {
    const source = finding({ code, severity, title: "Odd title", category: "Aeo", recommendation: "Do the thing." });
    const entry = playbookFor(source);
    expect(entry).toEqual({
      code,
      label: "Odd title",
      category: "Aeo",
      impact,
      effort: "Medium",
      steps: ["Do the thing."],
      verify: "Re-run the audit and confirm the finding is resolved.",
    });
    expect("snippet" in entry).toBe(false);
    expect(actionPriority(source)).toBe(priority);
  });

  test("every entry has three or four steps and a verification; only the eleven marked ones a snippet", () => {
    for (const entry of RemediationPlaybook) {
      expect(entry.steps.length, entry.code).toBeGreaterThanOrEqual(3);
      expect(entry.steps.length, entry.code).toBeLessThanOrEqual(4);
      expect(entry.verify, entry.code).toMatch(/\S\.$/);
    }
    const withSnippet = RemediationPlaybook.filter((entry) => "snippet" in entry).map((entry) => entry.code);
    expect(withSnippet.sort()).toEqual(
      [
        "TITLE_MISSING", "META_DESCRIPTION_MISSING", "CANONICAL_MISSING", "H1_MISSING", "VIEWPORT_MISSING",
        "IMAGE_ALT_MISSING", "OPEN_GRAPH_INCOMPLETE", "STRUCTURED_DATA_MISSING", "ANSWER_STRUCTURE_MISSING",
        "HTML_LANG_MISSING", "CHARSET_MISSING",
      ].sort(),
    );
    const jsonLd = playbookFor(finding({ code: "STRUCTURED_DATA_MISSING" })).snippet!.split("\n");
    expect(jsonLd).toHaveLength(9);
    expect(JSON.parse(jsonLd.slice(1, -1).join("\n"))).toMatchObject({ "@type": "WebPage", name: "Visible page name" });
  });
});

describe("actionPriority", () => {
  test.each([
    ["STRUCTURED_DATA_INVALID", 430],
    ["HTTP_STATUS", 420],
    ["CLIENT_RENDERED_SUSPECTED", 410],
    ["TITLE_MISSING", 330],
    ["ORPHAN_PAGES", 320],
    ["DUPLICATE_CONTENT", 310],
    ["CRAWL_BUDGET_REACHED", 230],
    ["IMAGE_ALT_MISSING", 220],
    ["HTML_OVERSIZED", 210],
    ["GEO_COORDINATES_MISSING", 130],
    ["FAQ_SCHEMA_OPPORTUNITY", 120],
  ])("%s ranks %i", (code, priority) => {
    expect(actionPriority(finding({ code }))).toBe(priority);
  });
});

describe("selectActions", () => {
  const a = finding({ id: 1, code: "TITLE_LENGTH", severity: "Critical", category: "Seo" }); // 230
  const b = finding({ id: 2, code: "HTTP_STATUS", severity: "Critical", category: "Technical" }); // 420
  const c = finding({ id: 3, code: "NEW_RULE", severity: "Critical", category: "Aeo" }); // 420, fallback
  const d = finding({ id: 4, code: "CONTENT_THIN", severity: "Warning", category: "Seo" }); // 310
  const e = finding({ id: 5, code: "HTML_LANG_MISSING", severity: "Warning", category: "Technical" }); // 230
  const f = finding({ id: 6, code: "NEW_RULE", severity: "Info", category: "SpunContent" }); // 220
  const list = [a, b, c, d, e, f];

  test.each<[string, Partial<ActionFilters>, number[]]>([
    ["no filter: by priority, ties in arrival order", {}, [2, 3, 4, 1, 5, 6]],
    ["category Seo", { category: "Seo" }, [4, 1]],
    ["category SpunContent", { category: "SpunContent" }, [6]],
    ["severity Warning", { severity: "Warning" }, [4, 5]],
    ["effort Medium takes every code without an entry", { effort: "Medium" }, [2, 3, 6]],
    ["effort High reads the playbook, not the finding", { effort: "High" }, [4]],
    ["all three together", { category: "Technical", severity: "Warning", effort: "Low" }, [5]],
    ["filters that match nothing", { category: "Local" }, []],
  ])("%s", (_, filters, ids) => {
    expect(selectActions(list, { ...ALL_FILTERS, ...filters }).map((x) => x.id)).toEqual(ids);
  });

  test("the input list is left as it was, and an ordered list comes back in the same order", () => {
    const copy = [...list];
    const ordered = selectActions(list, ALL_FILTERS);
    expect(list).toEqual(copy);
    expect(selectActions(ordered, ALL_FILTERS)).toEqual(ordered);
    expect(selectActions([], ALL_FILTERS)).toEqual([]);
  });
});
