import { render, screen, within } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import type { PageRow } from "../../api/types";
import { finding, pageRow } from "../../test/fixtures";
import { PageScorecard } from "./PageScorecard";
import { canonicalState, pageStatus } from "./scorecard";

function renderCard(page: PageRow | null, findings = [] as ReturnType<typeof finding>[], flags = { loading: false, error: false }) {
  render(<PageScorecard page={page} findings={findings} findingsLoading={flags.loading} findingsError={flags.error} />);
}

const cellOf = (label: string) => screen.getAllByTestId("captured-cell").find((cell) => cell.firstChild?.textContent === label)!;

describe("PageScorecard", () => {
  test.each<[string, Partial<PageRow>, string, string]>([
    ["a fetch error", { fetch_error: "Timed out", scores: null }, "Unavailable", "red"],
    ["a 404 even with scores", { status_code: 404 }, "Unavailable", "red"],
    ["scores and indexable", {}, "Evaluated", "green"],
    ["scores, not indexable", { indexable: false }, "Not indexable", "amber"],
    ["no scores, no failure", { scores: null }, "Unevaluated", "grey"],
  ])("the badge of %s", (_, overrides, label, tone) => {
    expect(pageStatus(pageRow(overrides))).toEqual({ label, tone });
  });

  test.each<[string, Partial<PageRow>, string]>([
    ["a fetch error", { fetch_error: "Network error: refused", status_code: null }, "The page could not be evaluated: Network error: refused"],
    ["a 404", { status_code: 404 }, "The captured response returned HTTP 404. Failed responses are inventory, not low scores."],
    ["nothing recorded", { status_code: null }, "This page was captured without a persisted evaluation. It is not treated as a zero."],
  ])("a page without scores and %s is explained, never drawn as zero", (_, overrides, reason) => {
    renderCard(pageRow({ ...overrides, scores: null }));
    expect(screen.getByText("No score is available for this page")).toBeInTheDocument();
    expect(screen.getByText(reason)).toBeInTheDocument();
    expect(screen.queryAllByTestId("score-ring")).toHaveLength(0);
  });

  test("a scored page without local scoring: five gauges, Local empty, Local breakdown rows N/A with empty bars", () => {
    const breakdown = {
      seo_technical: 90, seo_on_page: 70, seo_content: 40,
      generative_extractability: 80, generative_entity_clarity: 60, generative_source_quality: 59,
      local_nap: null, local_schema: null, local_relevance: null,
      aeo_schema: 85, aeo_answer_patterns: null, aeo_entity_coverage: 61,
    };
    renderCard(pageRow({ id: 42, url: "https://example.com/a?b=1", breakdown }));
    expect(screen.getByTitle("https://example.com/a?b=1")).toHaveTextContent("/a?b=1");
    expect(screen.getByText("Captured page #42 · audit snapshot")).toBeInTheDocument();
    expect(screen.getAllByTestId("score-ring").map((ring) => ring.textContent)).toEqual([
      "72Overall", "80SEO", "70AEO", "60Generative", "—Local",
    ]);
    const local = within(screen.getByRole("region", { name: "Local breakdown" })).getAllByTestId("breakdown-row");
    expect(local.map((row) => row.textContent)).toEqual(["NAPN/A", "SchemaN/A", "RelevanceN/A"]);
    for (const row of local) expect(within(row).getByTestId("breakdown-bar")).toHaveStyle({ width: "0%" });
    const seo = within(screen.getByRole("region", { name: "SEO breakdown" })).getAllByTestId("breakdown-row");
    expect(within(seo[2]).getByText("40")).toHaveClass("text-red-400");
    expect(within(seo[2]).getByTestId("breakdown-bar")).toHaveStyle({ width: "40%" });
  });

  test("scores without a breakdown: gauges and no breakdown", () => {
    renderCard(pageRow());
    expect(screen.getAllByTestId("score-ring")).toHaveLength(5);
    expect(screen.queryAllByTestId("breakdown-row")).toHaveLength(0);
  });

  test.each([
    [null, "Not captured"],
    ["", "Not captured"],
    ["https://example.com/a", "Self-referencing"],
    ["https://example.com/a/", "Points elsewhere"],
    ["https://EXAMPLE.com/a", "Points elsewhere"],
  ])("canonical %j reads %s", (canonical, state) => {
    expect(canonicalState({ url: "https://example.com/a", canonical_url: canonical })).toBe(state);
  });

  test("captured evidence cells, and the Requested line only for a redirect", () => {
    renderCard(pageRow({
      url: "https://example.com/new",
      requested_url: "https://example.com/old",
      status_code: null,
      content_type: null,
      response_ms: 3001,
      html_bytes: 0,
      indexable: false,
      x_robots_tag: "noindex",
      depth: 4,
      in_sitemap: false,
      internal_links: 3,
      external_links: 1,
    }));
    expect(cellOf("Response")).toHaveTextContent("ResponseNo statusUnknown content type");
    expect(cellOf("Response time")).toHaveTextContent("Response time3.0 s0 B");
    expect(within(cellOf("Response time")).getByText("3.0 s")).toHaveClass("text-red-400");
    expect(cellOf("Indexability")).toHaveTextContent("IndexabilityNot indexableX-Robots-Tag: noindex");
    expect(cellOf("Canonical")).toHaveTextContent("CanonicalNot capturedNo canonical URL captured");
    expect(cellOf("Crawl depth")).toHaveTextContent("Crawl depth4Not observed in sitemap");
    expect(cellOf("Internal authority")).toHaveTextContent("Internal authority503 internal · 1 external links");
    expect(screen.getByText("https://example.com/old").parentElement).toHaveTextContent("Requested https://example.com/old");
  });

  test("no Requested line when the requested URL is the final one; a missing size reads Size unavailable", () => {
    renderCard(pageRow({ requested_url: "https://example.com/", html_bytes: null, response_ms: 3000 }));
    expect(screen.queryByText(/^Requested/)).not.toBeInTheDocument();
    expect(cellOf("Response time")).toHaveTextContent("Size unavailable");
    expect(within(cellOf("Response time")).getByText("3.0 s")).toHaveClass("text-amber-400");
  });

  test.each([
    ["loading", { finding_count: 2 }, [], { loading: true, error: false }, "Loading page findings…"],
    ["failed", { finding_count: 2 }, [], { loading: false, error: true }, "Finding details could not be loaded. The recorded counts remain visible."],
    ["empty with a count", { finding_count: 3 }, [], { loading: false, error: false }, "Finding details are not associated with this page URL."],
    ["empty without findings", { finding_count: 0 }, [], { loading: false, error: false }, "No findings were recorded for this page in the selected audit."],
  ])("findings %s", (_, overrides, list, flags, text) => {
    renderCard(pageRow(overrides), list, flags);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByText(`${overrides.finding_count} recorded`)).toBeInTheDocument();
  });

  test("findings show as cards in the order received; no page shows the placeholder", () => {
    renderCard(pageRow({ finding_count: 2 }), [finding({ title: "First" }), finding({ title: "Second" })]);
    expect(screen.getAllByTestId("finding-card").map((card) => within(card).getByText(/First|Second/).textContent)).toEqual(["First", "Second"]);
  });

  test("without a page only the placeholder shows", () => {
    renderCard(null);
    expect(screen.getByText("Select a page to inspect its scorecard.")).toBeInTheDocument();
  });
});
