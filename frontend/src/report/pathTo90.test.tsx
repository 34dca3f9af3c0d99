import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, test } from "vitest";
import { finding } from "../test/fixtures";
import { pathTo90 } from "./pathTo90";
import { PathTo90Panel } from "./PathTo90Panel";

const SCORES = { seo: 70, aeo: 60, generative: 50, local: null, overall: 64 };

describe("pathTo90", () => {
  test.each([
    [true, true, 50],
    [false, true, 45],
    [true, false, 41],
    [false, false, 36],
  ])("local %s, site audit %s: %i applicable checks, all passed without findings", (localApplicable, siteAudit, count) => {
    const result = pathTo90({ findings: [], localApplicable, siteAudit });
    expect(result.checks).toHaveLength(count);
    expect(result.passedCount).toBe(count);
    expect(result.quickWins).toBe(0);
    expect(result.topSequence).toEqual([]);
  });

  test("a code found on two pages fails one check and counts as two quick wins", () => {
    const findings = [finding({ id: 1, code: "TITLE_MISSING" }), finding({ id: 2, code: "TITLE_MISSING" })];
    const result = pathTo90({ findings, localApplicable: true, siteAudit: true });
    expect(result.passedCount).toBe(49);
    expect(result.checks.find((check) => check.entry.code === "TITLE_MISSING")?.passed).toBe(false);
    expect(result.quickWins).toBe(2);
    expect(result.topSequence.map((x) => x.id)).toEqual([1, 2]);
  });

  test("findings outside the applicable checks change neither check number", () => {
    const findings = [
      finding({ code: "ORPHAN_PAGES" }),
      finding({ code: "GEO_COORDINATES_MISSING", category: "Local" }),
      finding({ code: "NEW_RULE", severity: "Critical" }),
    ];
    const result = pathTo90({ findings, localApplicable: false, siteAudit: false });
    expect([result.passedCount, result.checks.length]).toEqual([36, 36]);
    expect(result.checks.some((check) => check.entry.code === "ORPHAN_PAGES")).toBe(false);
  });

  test.each([
    ["an unknown Critical code ranks 420 and is a quick win", "Critical", 1, "NEW_RULE"],
    ["an unknown Warning code ranks 220 and is not", "Warning", 0, "TITLE_LENGTH"],
  ] as const)("%s", (_, severity, wins, first) => {
    const findings = [finding({ id: 1, code: "TITLE_LENGTH" }), finding({ id: 2, code: "NEW_RULE", severity })];
    const result = pathTo90({ findings, localApplicable: false, siteAudit: false });
    expect(result.quickWins).toBe(wins);
    expect(result.topSequence[0].code).toBe(first);
  });

  test("quick wins need Critical or High impact and an effort other than High", () => {
    const findings = ["CONTENT_THIN", "ORPHAN_PAGES", "STRUCTURED_DATA_INVALID", "TITLE_LENGTH"].map((code) => finding({ code }));
    expect(pathTo90({ findings, localApplicable: false, siteAudit: true }).quickWins).toBe(2);
  });

  test("among more than three of the top priority, the first three to arrive are shown", () => {
    const findings = [1, 2, 3, 4].map((id) => finding({ id, code: "HTTP_STATUS" }));
    const sequence = pathTo90({ findings: [finding({ id: 9, code: "TITLE_LENGTH" }), ...findings], localApplicable: false, siteAudit: false }).topSequence;
    expect(sequence.map((x) => x.id)).toEqual([1, 2, 3]);
  });
});

describe("PathTo90Panel", () => {
  test("a run without findings shows the baseline, 0 wins and the no-findings sentence", () => {
    render(<PathTo90Panel scores={SCORES} findings={[]} localApplicable={false} siteAudit={false} />);
    expect(screen.getByText("64")).toBeInTheDocument();
    expect(screen.getByTestId("quick-wins")).toHaveTextContent("0 high-impact quick wins");
    expect(screen.getByText(/^No deterministic findings were recorded\./)).toBeInTheDocument();
    expect(screen.getByTestId("checks-passed")).toHaveTextContent("36");
    expect(screen.getByTestId("checks-applicable")).toHaveTextContent("of 36");
  });

  test("one quick win reads win; the sequence shows titles and impact · effort; coverage opens and closes", async () => {
    const user = userEvent.setup();
    const findings = [finding({ id: 1, code: "TITLE_MISSING", title: "Page title is missing" }), finding({ id: 2, code: "TITLE_LENGTH", title: "Title length" })];
    render(<PathTo90Panel scores={SCORES} findings={findings} localApplicable siteAudit />);
    expect(screen.getByTestId("quick-wins")).toHaveTextContent(/^1 high-impact quick win$/);
    const sequence = screen.getAllByRole("listitem");
    expect(sequence[0]).toHaveTextContent("1Page title is missingHigh · Low");

    await user.click(screen.getByRole("button", { name: "Review coverage" }));
    const coverage = screen.getByRole("list", { name: "Check coverage" });
    const row = within(coverage).getByText("Unique page title").closest("li")!;
    expect(within(row).getByText("!")).toHaveClass("text-amber-400");
    expect(within(row).getByText("Seo")).toHaveClass("uppercase");
    expect(within(within(coverage).getByText("Successful HTTP response").closest("li")!).getByText("✓")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Hide coverage" }));
    expect(screen.queryByRole("list", { name: "Check coverage" })).not.toBeInTheDocument();
  });
});
