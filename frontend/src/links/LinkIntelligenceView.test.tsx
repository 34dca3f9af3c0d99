import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Backlink, BacklinkDiscovery, LinkInsights } from "../api/types";
import { DISCOVERY_POLL_MS, EMPTY_INSIGHTS } from "../hooks/useLinkIntelligence";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../test/commands";
import { LinkIntelligenceView } from "./LinkIntelligenceView";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const SITE = { id: 7, hostname: "bakery.example" };

function backlink(overrides: Partial<Backlink> = {}): Backlink {
  return {
    id: 1,
    target_id: 7,
    source_url: "https://news.example.org/articles/best-bakeries",
    status: "Live",
    anchor_text: "best bakery",
    rel: null,
    http_status: 200,
    detail: null,
    origin: "Manual",
    checked_at: "2026-12-01 10:00:00",
    ...overrides,
  };
}

function discovery(overrides: Partial<BacklinkDiscovery> = {}): BacklinkDiscovery {
  return {
    id: 3,
    target_id: 7,
    status: "Running",
    pages_scanned: 12,
    sources_found: 2,
    max_pages: 100,
    started_at: "2026-12-01 10:00:00",
    completed_at: null,
    detail: null,
    ...overrides,
  };
}

type Reads = { insights?: LinkInsights; backlinks?: Backlink[]; discovery?: BacklinkDiscovery | null };

async function renderView(reads: Reads = {}, handlers: Record<string, CommandHandler> = {}) {
  mockCommands({
    get_link_insights: () => reads.insights ?? EMPTY_INSIGHTS,
    list_backlinks: () => reads.backlinks ?? [],
    get_backlink_discovery: () => reads.discovery ?? null,
    ...handlers,
  });
  render(<LinkIntelligenceView site={SITE} />);
  await advance(0);
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
}

const statCard = (label: string) => screen.getAllByTestId("link-stat").find((card) => card.textContent?.includes(label))!;
const sourceField = () => screen.getByRole("textbox", { name: "Referring page URL" });

describe("LinkIntelligenceView", () => {
  test("a site without records shows zero cards, no health, the empty list and Build index", async () => {
    await renderView({ insights: { ...EMPTY_INSIGHTS, unique_internal_links: 9, internal_links: 31 } });

    expect(statCard("Unique internal")).toHaveTextContent("931 total references");
    expect(statCard("Verified backlinks")).toHaveTextContent("00 sources checked");
    expect(statCard("Backlink health")).toHaveTextContent("—No broken sources recorded");
    expect(statCard("Backlink health")).toHaveAttribute("data-tone", "neutral");
    expect(screen.getByText("No backlink sources checked")).toBeInTheDocument();
    expect(screen.queryByTestId("discovery-status")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Build index" })).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "Discovery page budget" })).toHaveValue("100");
    expect(screen.getByText(/currently links to bakery\.example, captures anchor text/)).toBeInTheDocument();
  });

  test("the health card counts live and nofollow records against all and names the broken ones", async () => {
    await renderView({
      insights: { ...EMPTY_INSIGHTS, backlinks_total: 10, backlinks_live: 4, backlinks_nofollow: 1, backlinks_missing: 5 },
    });
    expect(statCard("Verified backlinks")).toHaveTextContent("510 sources checked");
    expect(statCard("Backlink health")).toHaveTextContent("50%5 need attention");
    expect(statCard("Backlink health")).toHaveAttribute("data-tone", "warn");
  });

  test("a running discovery shows its progress, polls, and can be cancelled", async () => {
    let current = discovery();
    const user = await renderView(
      {},
      {
        get_backlink_discovery: () => current,
        cancel_backlink_discovery: () => {
          current = discovery({ status: "Cancelled", detail: "Cancelled by user." });
          return null;
        },
      },
    );
    expect(screen.getByTestId("discovery-status")).toHaveTextContent(
      "Scanning 12 of up to 100 pages · 2 sources indexed",
    );
    expect(screen.getByTestId("discovery-progress")).toHaveStyle({ width: "12%" });
    expect(screen.queryByRole("combobox", { name: "Discovery page budget" })).not.toBeInTheDocument();

    current = discovery({ pages_scanned: 40, sources_found: 3 });
    await advance(DISCOVERY_POLL_MS);
    expect(screen.getByTestId("discovery-status")).toHaveTextContent("Scanning 40 of up to 100 pages · 3 sources");

    await user.click(screen.getByRole("button", { name: "Cancel discovery" }));
    await advance(0);
    expect(callsTo("cancel_backlink_discovery")).toEqual([{ discoveryId: 3 }]);
    expect(screen.getByTestId("discovery-status")).toHaveTextContent("Cancelled by user.");
    expect(screen.queryByTestId("discovery-progress")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Refresh index" })).toBeInTheDocument();
  });

  test("Refresh index starts a discovery with the chosen budget, and a refusal shows its text", async () => {
    const user = await renderView(
      { discovery: discovery({ status: "Done", detail: null, pages_scanned: 50, sources_found: 4 }) },
      {
        start_backlink_discovery: () => {
          throw { type: "Crawl", message: "Backlink discovery is already running for this site." };
        },
      },
    );
    expect(screen.getByTestId("discovery-status")).toHaveTextContent("50 pages scanned · 4 sources indexed");

    await user.selectOptions(screen.getByRole("combobox", { name: "Discovery page budget" }), "250");
    await user.click(screen.getByRole("button", { name: "Refresh index" }));
    await advance(0);
    expect(callsTo("start_backlink_discovery")).toEqual([{ targetId: 7, maxPages: 250 }]);
    expect(screen.getByRole("alert")).toHaveTextContent("Backlink discovery is already running for this site.");
    expect(screen.getByRole("combobox", { name: "Discovery page budget" })).toHaveValue("250");
  });

  test("a checked source is sent as an https address, then the field empties and the list reloads", async () => {
    let backlinks: Backlink[] = [];
    const check = deferred<Backlink>();
    const user = await renderView(
      {},
      {
        list_backlinks: () => backlinks,
        check_backlink: () => check.promise,
      },
    );
    const button = screen.getByRole("button", { name: "Check source" });
    expect(button).toBeDisabled();
    await user.type(sourceField(), "  news.example.org/post ");
    await user.click(button);

    expect(callsTo("check_backlink")).toEqual([{ targetId: 7, sourceUrl: "https://news.example.org/post" }]);
    expect(screen.getByRole("button", { name: "Checking…" })).toBeDisabled();
    expect(sourceField()).toBeDisabled();

    backlinks = [backlink({ source_url: "https://news.example.org/post" })];
    await settle(() => check.resolve(backlinks[0]));
    expect(sourceField()).toHaveValue("");
    expect(within(screen.getByRole("list", { name: "Backlinks" })).getByText("https://news.example.org/post")).toBeVisible();
  });

  test("a refused check keeps the typed text and shows the cause", async () => {
    const user = await renderView(
      {},
      {
        check_backlink: () => {
          throw { type: "InvalidUrl", message: "A backlink source must be on a different domain." };
        },
      },
    );
    await user.type(sourceField(), "https://bakery.example/blog{Enter}");
    await advance(0);
    expect(screen.getByRole("alert")).toHaveTextContent("A backlink source must be on a different domain.");
    expect(sourceField()).toHaveValue("https://bakery.example/blog");
  });

  test("rows show host, status, origin and the anchor or else the detail, as plain text", async () => {
    await renderView({
      backlinks: [
        backlink({
          id: 1,
          anchor_text: "<img src=x onerror=alert(1)>",
          detail: "A detail that the anchor outranks.",
          origin: "Discovered",
          status: "Nofollow",
        }),
        backlink({
          id: 2,
          source_url: "https://gone.example.net/page",
          status: "Missing",
          anchor_text: null,
          detail: "No link to the audited domain was found in the source HTML.",
        }),
        backlink({ id: 3, source_url: "not a url", status: "Unreachable", anchor_text: "", detail: null }),
      ],
    });
    const [first, second, third] = screen.getAllByTestId("backlink-row");
    expect(first).toHaveTextContent("news.example.org");
    expect(within(first).getByText("Nofollow")).toHaveClass("text-blue-400");
    expect(first).toHaveTextContent("Native index");
    expect(first).toHaveTextContent("Anchor: “<img src=x onerror=alert(1)>”");
    expect(first).not.toHaveTextContent("A detail that the anchor outranks.");
    expect(first.querySelector("img")).toBeNull();

    expect(second).toHaveTextContent("gone.example.net");
    expect(within(second).getByText("Missing")).toHaveClass("text-red-400");
    expect(second).toHaveTextContent("Manual");
    expect(second).toHaveTextContent("No link to the audited domain was found in the source HTML.");
    expect(second).not.toHaveTextContent("Anchor:");

    expect(within(third).getByText("Unreachable")).toHaveClass("text-amber-400");
    expect(third).not.toHaveTextContent("Anchor:");
    expect(third).toHaveTextContent(/Dec 1, 2026/);
  });

  test("while a running discovery reloads an empty list, the list says it is loading", async () => {
    const reload = deferred<Backlink[]>();
    let calls = 0;
    await renderView(
      { discovery: discovery() },
      { list_backlinks: () => (calls++ === 0 ? [] : reload.promise) },
    );
    expect(screen.getByText("No backlink sources checked")).toBeInTheDocument();
    await advance(DISCOVERY_POLL_MS);
    expect(screen.getByText("Loading link data…")).toBeInTheDocument();
    await settle(() => reload.resolve([]));
    expect(screen.getByText("No backlink sources checked")).toBeInTheDocument();
  });
});
