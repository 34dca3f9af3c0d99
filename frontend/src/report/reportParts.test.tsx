import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, test } from "vitest";
import type { RunComparison, RunStatus } from "../api/types";
import { ScoreRing } from "../components/ScoreRing";
import { runEvidence, runSummary } from "../test/fixtures";
import { ComparisonStrip } from "./ComparisonStrip";
import { evidenceCells } from "./evidenceCells";
import { EvidencePanel } from "./EvidencePanel";
import { statusBanner } from "./statusBanner";

describe("statusBanner", () => {
  test.each<[RunStatus, string, string, boolean]>([
    ["Pending", "Queued", "grey", true],
    [{ Crawling: { crawled: 3, total: 50 } }, "Crawling 3 / 50 pages", "accent", true],
    [{ Crawling: { crawled: 0, total: 1 } }, "Crawling 0 / 1 pages", "accent", true],
    [{ Analyzing: { analyzed: 0, total: 1 } }, "Analyzing 0 / 1 pages", "accent", true],
    ["Scoring", "Scoring…", "accent", true],
    [{ Paused: { reason: "low memory" } }, "Paused — low memory", "amber", false],
    ["Done", "Audit complete — https://example.com/", "green", false],
    ["Cancelled", "Cancelled", "grey", false],
    [{ Failed: { cause: "Crawl error: connection refused" } }, "Failed: Crawl error: connection refused", "red", false],
  ])("%j", (status, text, tone, cancellable) => {
    expect(statusBanner(runSummary({ status }))).toEqual({ text, tone, cancellable });
  });

  test("a status the page does not know shows no banner", () => {
    expect(statusBanner(runSummary({ status: "Exploding" as RunStatus }))).toBeNull();
    expect(statusBanner(runSummary({ status: { Sleeping: {} } as unknown as RunStatus }))).toBeNull();
  });
});

describe("ScoreRing", () => {
  const arc = () => screen.getByTestId("score-arc");
  const circumference = 2 * Math.PI * 44;

  test.each([
    [100, "#22c55e", 0],
    [80, "#22c55e", 0.2],
    [79, "#f59e0b", 0.21],
    [60, "#f59e0b", 0.4],
    [59, "#ef4444", 0.41],
    [0, "#ef4444", 1],
    [null, "#2c2c3a", 1],
    [130, "#22c55e", 0],
    [-5, "#ef4444", 1],
  ])("score %s is drawn in %s with %s of the circle left empty", (score, colour, emptyShare) => {
    render(<ScoreRing label="SEO" score={score} />);
    expect(arc()).toHaveAttribute("stroke", colour);
    expect(Number(arc().getAttribute("stroke-dasharray"))).toBeCloseTo(circumference, 6);
    expect(Number(arc().getAttribute("stroke-dashoffset"))).toBeCloseTo(circumference * emptyShare, 6);
    expect(screen.getByText(score === null ? "—" : String(score))).toHaveStyle({ color: colour });
  });

  test("an arc of length zero has no round cap to draw a dot", () => {
    render(<ScoreRing label="SEO" score={0} />);
    expect(arc()).toHaveAttribute("stroke-linecap", "butt");
  });

  test.each([
    [112, 6, 53, "1.875rem", "11px"],
    [68, 6, 31, "1.5rem", "10px"],
  ])("size %i with stroke %i has radius %i and its type sizes", (size, strokeWidth, radius, number, label) => {
    render(<ScoreRing label="Overall" score={50} size={size} strokeWidth={strokeWidth} />);
    expect(arc()).toHaveAttribute("r", String(radius));
    expect(screen.getByText("50")).toHaveStyle({ fontSize: number });
    expect(screen.getByText("Overall")).toHaveStyle({ fontSize: label });
  });
});

describe("ComparisonStrip", () => {
  const comparison = (overrides: Partial<RunComparison> = {}): RunComparison => ({
    baseline_run_id: 4,
    baseline_created_at: "2026-12-01 10:00:00",
    score_delta: { overall: 7, seo: -3, aeo: 0, generative: null, local: 2 },
    pages_delta: 0,
    new_findings: ["TITLE_MISSING"],
    resolved_findings: ["H1_MISSING", "CONTENT_THIN"],
    ...overrides,
  });

  test("shows the baseline, the five chips in their tones, the code counts and the page coverage", () => {
    render(<ComparisonStrip comparison={comparison()} />);
    expect(screen.getByText("Run #4 · Dec 1, 2026")).toBeInTheDocument();
    const chips: [string, string, string][] = [
      ["Overall", "+7", "text-green-400"],
      ["SEO", "-3", "text-red-400"],
      ["AEO", "0", "text-neutral-500"],
      ["Gen", "—", "text-neutral-600"],
      ["Local", "+2", "text-green-400"],
    ];
    for (const [label, value, tone] of chips) {
      const chip = screen.getByText(`${label}`, { exact: false, selector: "span.text-neutral-500" }).parentElement!;
      expect(within(chip).getByText(value)).toHaveClass(tone);
    }
    expect(screen.getByText("2 resolved")).toHaveClass("text-green-400");
    expect(screen.getByText("1 new")).toHaveClass("text-amber-400");
    expect(screen.getByText("Same page coverage")).toBeInTheDocument();
  });

  test.each([
    [5, "+5 pages in scope"],
    [-2, "-2 pages in scope"],
  ])("a page delta of %i reads %s", (pages, text) => {
    render(<ComparisonStrip comparison={comparison({ pages_delta: pages })} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  test("a baseline time that does not parse reads unknown date", () => {
    render(<ComparisonStrip comparison={comparison({ baseline_created_at: "garbage" })} />);
    expect(screen.getByText("Run #4 · unknown date")).toBeInTheDocument();
  });
});

describe("evidence", () => {
  const cell = (label: string, overrides = {}, site = true) =>
    evidenceCells(runEvidence(overrides), site).find((c) => c.label === label);

  test.each([
    [1000, "green"],
    [1001, "amber"],
    [3000, "amber"],
    [3001, "red"],
  ])("an average response of %i ms is %s", (ms, tone) => {
    expect(cell("Average response", { average_response_ms: ms })).toMatchObject({ value: `${ms} ms`, tone });
  });

  test.each([
    [90, "green"],
    [89, "amber"],
    [70, "amber"],
    [69, "red"],
  ])("a canonical coverage of %i%% is %s", (percent, tone) => {
    expect(cell("Canonical coverage", { canonical_coverage_percent: percent })?.tone).toBe(tone);
  });

  test.each([
    ["found", {}, "92%", "11 URLs discovered", "green"],
    ["found at its cap", { sitemap_limited: true }, "92%", "11 URLs · safety cap reached", "green"],
    ["missing, whatever its percentage", { sitemap_found: false, sitemap_coverage_percent: 100 }, "Missing", "No valid sitemap found", "red"],
  ])("a sitemap %s", (_, overrides, value, detail, tone) => {
    expect(cell("Sitemap alignment", overrides)).toEqual({ label: "Sitemap alignment", value, detail, tone });
  });

  test("failures, depth and authority gaps in their details", () => {
    expect(cell("Pages inspected")?.detail).toBe("No fetch failures");
    expect(cell("Pages inspected", { pages_failed: 2 })?.detail).toBe("2 failed");
    expect(cell("Indexable")?.detail).toBe("Max depth 3");
    expect(cell("Authority gaps")).toMatchObject({ value: 0, tone: "green", detail: "2 title · 0 content duplicates" });
    expect(cell("Authority gaps", { orphan_pages: 4 })?.tone).toBe("amber");
  });

  test("a single page shows the first three cells under Page evidence; partial coverage in either mode", () => {
    render(<EvidencePanel evidence={runEvidence({ crawl_budget_reached: true })} mode="SingleUrl" />);
    expect(screen.getByText("Page evidence")).toBeInTheDocument();
    expect(screen.getByText("Partial coverage")).toBeInTheDocument();
    expect(screen.getByText("Average response")).toBeInTheDocument();
    expect(screen.queryByText("Canonical coverage")).not.toBeInTheDocument();
  });

  test("a site audit's authority leaders open and close in their stored order", async () => {
    const user = userEvent.setup();
    const top_authority_pages = [
      { url: "https://example.com/", authority: 100, inbound_links: 40, depth: 0 },
      { url: "https://example.com/<b>about</b>", authority: 64, inbound_links: 12, depth: 1 },
    ];
    render(<EvidencePanel evidence={runEvidence({ top_authority_pages })} mode={{ SiteCrawl: { max_pages: 50 } }} />);
    expect(screen.getByText("Site evidence")).toBeInTheDocument();
    expect(screen.queryByText("Partial coverage")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Review authority leaders" }));
    const rows = within(screen.getByRole("list", { name: "Authority leaders" })).getAllByRole("listitem");
    expect(rows[0]).toHaveTextContent("https://example.com/Authority 10040 inboundDepth 0");
    expect(rows[1]).toHaveTextContent("https://example.com/<b>about</b>Authority 64");
    expect(rows[1].querySelector("b")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Hide authority leaders" }));
    expect(screen.queryByRole("list", { name: "Authority leaders" })).not.toBeInTheDocument();
  });

  test("a site audit without leaders has no leaders button", () => {
    render(<EvidencePanel evidence={runEvidence()} mode={{ SiteCrawl: { max_pages: 50 } }} />);
    expect(screen.queryByRole("button", { name: /authority leaders/ })).not.toBeInTheDocument();
  });
});
