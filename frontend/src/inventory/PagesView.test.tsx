import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Finding, PageRow, PagesSummary, RunPages, RunStatus } from "../api/types";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../test/commands";
import { finding, pageRow, pagesSummary, runSummary } from "../test/fixtures";
import { PagesView } from "./PagesView";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const scores = (overall: number) => ({ seo: overall, aeo: overall, generative: overall, local: null, overall });

const ROWS: PageRow[] = [
  pageRow({ id: 1, url: "https://example.com/", scores: scores(91), finding_count: 1 }),
  pageRow({ id: 2, url: "https://example.com/about", scores: scores(45), finding_count: 2, critical_findings: 1 }),
  pageRow({ id: 3, url: "https://example.com/gone", scores: null, status_code: 404, finding_count: 0 }),
];
const SUMMARY = pagesSummary({
  total_pages: 3,
  scored_pages: 2,
  unavailable_pages: 1,
  pages_needing_attention: 1,
  median_overall: 68,
  weakest_page_id: 2,
  strongest_page_id: 1,
});

type Setup = { status?: RunStatus | null; runId?: number | null; handlers?: Record<string, CommandHandler> };

async function renderPages({ status = "Done", runId = 1, handlers = {} }: Setup = {}) {
  const onNewAudit = vi.fn();
  mockCommands({
    get_run_pages: () => ({ pages: ROWS, summary: SUMMARY }),
    get_page_findings: ({ pageId }) => [finding({ title: `Finding of page ${pageId}` })],
    ...handlers,
  });
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  const run = status === null ? null : runSummary({ id: runId ?? 1, status });
  const view = render(<PagesView runId={runId} run={run} onNewAudit={onNewAudit} />);
  await advance(0);
  return { user, onNewAudit, ...view };
}

const rowIds = () => screen.queryAllByTestId("page-row").map((row) => Number(row.getAttribute("data-page-id")));
const selectedId = () => Number(screen.getAllByTestId("page-row").find((row) => row.getAttribute("aria-pressed") === "true")?.getAttribute("data-page-id"));
// The sorted column as a screen reader finds it: on the column header, never on its button.
const sortOfColumns = () =>
  Object.fromEntries(
    screen
      .getAllByRole("columnheader")
      .filter((header) => header.hasAttribute("aria-sort"))
      .map((header) => [within(header).getByRole("button").textContent?.replace(/ [↑↓]$/, ""), header.getAttribute("aria-sort")]),
  );
const emptyState = () => screen.getByTestId("pages-empty-state");

describe("PagesView states", () => {
  test("no run selected offers to run an audit", async () => {
    const { user, onNewAudit } = await renderPages({ runId: null });
    expect(within(emptyState()).getByText("No audit selected")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Run an audit" }));
    expect(onNewAudit).toHaveBeenCalled();
    expect(callsTo("get_run_pages")).toHaveLength(0);
  });

  test("while loading it says so", async () => {
    const reply = deferred<RunPages>();
    await renderPages({ handlers: { get_run_pages: () => reply.promise } });
    expect(screen.getByText("Loading page evaluations…")).toBeInTheDocument();
  });

  test.each([
    ["a text", "Command get_run_pages not found", "Command get_run_pages not found"],
    ["an error object", { type: "Forbidden", message: "This audit belongs to another signed-in account." }, "This audit belongs to another signed-in account."],
    ["anything else", 42, "Page evaluations could not be loaded."],
  ])("a failed load with %s shows the error card; Try again loads again", async (_, failure, text) => {
    let fail = true;
    const { user } = await renderPages({
      handlers: {
        get_run_pages: () => {
          if (fail) throw failure;
          return { pages: ROWS, summary: SUMMARY };
        },
      },
    });
    expect(emptyState()).toHaveAttribute("data-tone", "error");
    expect(within(emptyState()).getByText(text)).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    await advance(0);
    expect(rowIds()).toHaveLength(3);
  });

  test.each<[string, RunStatus, string, string, string, string]>([
    ["still crawling", { Crawling: { crawled: 0, total: 5 } }, "neutral", "No pages captured", "This audit has not persisted a page yet. Refresh as the crawl progresses.", "Refresh"],
    ["failed", { Failed: { cause: "x" } }, "error", "The audit ended before any pages were captured", "This run has no page inventory to evaluate.", "Run new audit"],
    ["done", "Done", "neutral", "No pages captured", "This run has no page inventory to evaluate.", "Run new audit"],
  ])("a run %s without pages", async (_, status, tone, title, text, button) => {
    const { user, onNewAudit } = await renderPages({ status, handlers: { get_run_pages: () => ({ pages: [], summary: pagesSummary() }) } });
    expect(emptyState()).toHaveAttribute("data-tone", tone);
    expect(within(emptyState()).getByText(title)).toBeInTheDocument();
    expect(within(emptyState()).getByText(text)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: button }));
    await advance(0);
    if (button === "Refresh") expect(callsTo("get_run_pages")).toHaveLength(2);
    else expect(onNewAudit).toHaveBeenCalled();
  });

  test.each<[string, RunStatus, Partial<PagesSummary>, string | null, boolean]>([
    ["a finished full crawl", "Done", { unavailable_pages: 0 }, null, false],
    ["a partial crawl", "Done", {}, "This crawl contains scored and unavailable pages.", false],
    ["a running audit", "Scoring", {}, "This audit is still running.", true],
    ["a failed audit", { Failed: { cause: "x" } }, {}, "This audit did not complete.", false],
  ])("the snapshot note of %s", async (_, status, summary, boxText, refresh) => {
    await renderPages({ status, handlers: { get_run_pages: () => ({ pages: ROWS, summary: { ...SUMMARY, ...summary } }) } });
    if (boxText === null) {
      expect(screen.getByText("Page scores and evidence describe the selected audit snapshot, not the current live site.")).toBeInTheDocument();
    } else {
      expect(screen.getByTestId("snapshot-note")).toHaveTextContent(boxText);
    }
    expect(screen.queryByRole("button", { name: "Refresh snapshot" }) !== null).toBe(refresh);
  });

  test("a run that predates page scoring says so, with the page count", async () => {
    const summary = pagesSummary({ total_pages: 1, requires_rerun: true });
    await renderPages({ handlers: { get_run_pages: () => ({ pages: [pageRow({ scores: null })], summary }) } });
    expect(screen.getByText("This audit predates page-level scoring")).toBeInTheDocument();
    expect(screen.getByText(/^Browse the 1 captured pages/)).toBeInTheDocument();
  });
});

describe("PagesView inventory", () => {
  test("summary cards, the weakest page selected first, and its findings loaded", async () => {
    await renderPages();
    const cards = within(screen.getByTestId("pages-summary"));
    expect(cards.getByText("2 / 3")).toBeInTheDocument();
    expect(cards.getByText("1 unavailable")).toBeInTheDocument();
    expect(cards.getByText("68")).toHaveClass("text-amber-400");
    expect(cards.getByRole("button", { name: /Strongest page/ })).toHaveTextContent("Strongest page91/");
    expect(cards.getByRole("button", { name: /Weakest page/ })).toHaveTextContent("Weakest page45/about");
    expect(within(cards.getByRole("button", { name: /Weakest page/ })).getByText("45")).toHaveClass("text-red-400");
    expect(selectedId()).toBe(2);
    expect(callsTo("get_page_findings")).toEqual([{ runId: 1, pageId: 2 }]);
    expect(screen.getByText("Finding of page 2")).toBeInTheDocument();
    expect(screen.getByTestId("pages-count")).toHaveTextContent("Showing 3 of 3 captured pages");
  });

  test("the strongest page is green even under 60", async () => {
    const summary = { ...SUMMARY, strongest_page_id: 2 };
    await renderPages({ handlers: { get_run_pages: () => ({ pages: ROWS, summary }) } });
    expect(within(screen.getByRole("button", { name: /Strongest page/ })).getByText("45")).toHaveClass("text-green-400");
  });

  test("rows show the status dot and the second line", async () => {
    const pages = [
      pageRow({ id: 1, url: "https://example.com/a-ok", finding_count: 1 }),
      pageRow({ id: 2, url: "https://example.com/b-blocked", indexable: false }),
      pageRow({ id: 3, url: "https://example.com/c-none", status_code: null, scores: null }),
      pageRow({ id: 4, url: "https://example.com/d-err", fetch_error: "timed out", status_code: null, scores: null }),
    ];
    await renderPages({ handlers: { get_run_pages: () => ({ pages, summary: pagesSummary({ total_pages: 4 }) }) } });
    const rows = screen.getAllByTestId("page-row");
    const dots = rows.map((row) => within(row).getByTestId("status-dot").className.match(/bg-(\w+)-400/)?.[1]);
    expect(dots).toEqual(["green", "amber", "red", "red"]);
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining("/a-ok200 · 1 finding7"),
      expect.stringContaining("/b-blocked200 · 0 findings"),
      expect.stringContaining("/c-noneNo status · 0 findings"),
      expect.stringContaining("/d-errFetch failed"),
    ]);
  });

  test("header clicks sort: Response starts with the slowest, a second click flips it", async () => {
    const pages = [
      pageRow({ id: 1, url: "https://e.test/a", response_ms: 500 }),
      pageRow({ id: 2, url: "https://e.test/b", response_ms: null }),
      pageRow({ id: 3, url: "https://e.test/c", response_ms: 2500 }),
    ];
    const { user } = await renderPages({ handlers: { get_run_pages: () => ({ pages, summary: pagesSummary({ total_pages: 3 }) }) } });
    expect(screen.getByRole("button", { name: "URL ↑" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Response" }));
    expect(screen.getByRole("button", { name: "Response ↓" })).toBeInTheDocument();
    expect(sortOfColumns()).toEqual({ Response: "descending" });
    expect(rowIds()).toEqual([3, 1, 2]);
    await user.click(screen.getByRole("button", { name: "Response ↓" }));
    expect(rowIds()).toEqual([1, 3, 2]);
    await user.click(screen.getByRole("button", { name: "URL" }));
    expect(rowIds()).toEqual([1, 2, 3]);
    expect(sortOfColumns()).toEqual({ URL: "ascending" });
  });

  test("the default width shows seven columns", async () => {
    await renderPages();
    const header = screen.getByTestId("page-table-header");
    expect(within(header).getAllByRole("button").map((button) => button.textContent)).toEqual(["URL ↑", "All", "SEO", "AEO", "Gen", "Local", "Response"]);
  });

  test("a selection hidden by the filters is kept and can be revealed; filters never move it", async () => {
    const { user } = await renderPages();
    await user.click(within(screen.getByTestId("pages-summary")).getByRole("button", { name: /Weakest page/ }));
    await user.selectOptions(screen.getByRole("combobox", { name: "Filter by score" }), "excellent");
    expect(rowIds()).toEqual([1]);
    expect(screen.getByText("Selected page is hidden by the current filters.")).toBeInTheDocument();
    expect(screen.getByTestId("page-scorecard")).toHaveTextContent("/about");

    await user.type(screen.getByRole("searchbox", { name: "Search page URL" }), "nothing");
    expect(screen.getByText("No pages match these filters.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(rowIds()).toEqual([1, 2, 3]);
    expect(screen.getByRole("searchbox", { name: "Search page URL" })).toHaveValue("");
    expect(screen.queryByText("Selected page is hidden by the current filters.")).not.toBeInTheDocument();
  });

  test("a page without findings asks for none; a failed findings read leaves the rest in place", async () => {
    const { user } = await renderPages({ handlers: { get_page_findings: () => { throw { type: "Database", message: "locked" }; } } });
    expect(screen.getByText("Finding details could not be loaded. The recorded counts remain visible.")).toBeInTheDocument();
    expect(screen.getByText("2 recorded")).toBeInTheDocument();
    await user.click(screen.getAllByTestId("page-row")[2]);
    expect(selectedId()).toBe(3);
    expect(callsTo("get_page_findings")).toHaveLength(1);
    expect(screen.getByText("No findings were recorded for this page in the selected audit.")).toBeInTheDocument();
  });

  test("the findings of a page that is no longer selected are dropped", async () => {
    const replies = new Map<number, ReturnType<typeof deferred<Finding[]>>>();
    const { user } = await renderPages({
      handlers: {
        get_page_findings: ({ pageId }) => {
          const reply = deferred<Finding[]>();
          replies.set(pageId as number, reply);
          return reply.promise;
        },
      },
    });
    expect(screen.getByText("Loading page findings…")).toBeInTheDocument();
    await user.click(screen.getAllByTestId("page-row")[0]);
    await settle(() => replies.get(1)!.resolve([finding({ title: "From page 1" })]));
    await settle(() => replies.get(2)!.resolve([finding({ title: "From page 2" })]));
    expect(screen.getByText("From page 1")).toBeInTheDocument();
    expect(screen.queryByText("From page 2")).not.toBeInTheDocument();
  });

  test("a refresh keeps the selected page and reloads its findings", async () => {
    // Every reply brings new row objects, as a parsed reply does.
    const fresh = () => ({ pages: ROWS.map((row) => ({ ...row })), summary: SUMMARY });
    const { user } = await renderPages({ status: "Scoring", handlers: { get_run_pages: fresh } });
    await user.click(screen.getAllByTestId("page-row")[0]);
    await advance(0);
    await user.click(screen.getByRole("button", { name: "Refresh snapshot" }));
    await advance(0);
    expect(callsTo("get_run_pages")).toHaveLength(2);
    expect(selectedId()).toBe(1);
    expect(callsTo("get_page_findings").map((args) => args.pageId)).toEqual([2, 1, 1]);
  });
});

describe("PagesView with a large run", () => {
  const many = Array.from({ length: 1000 }, (_, index) =>
    pageRow({ id: index + 1, url: `https://example.com/p${String(index).padStart(4, "0")}`, scores: scores(index % 100) }),
  );

  test("renders only the rows in view plus the overscan, and follows the scroll", async () => {
    const { user } = await renderPages({ handlers: { get_run_pages: () => ({ pages: many, summary: pagesSummary({ total_pages: 1000 }) }) } });
    expect(rowIds()).toEqual(Array.from({ length: 23 }, (_, index) => index + 1));
    const scroller = screen.getByTestId("page-rows");
    expect(scroller.firstElementChild).toHaveStyle({ height: `${1000 * 46}px` });

    scroller.scrollTop = 46 * 500;
    fireEvent.scroll(scroller);
    expect(rowIds()[0]).toBe(493);
    expect(rowIds()).toHaveLength(23);
    expect(screen.getAllByTestId("page-row")[0]).toHaveStyle({ top: `${492 * 46}px` });

    await user.type(screen.getByRole("searchbox", { name: "Search page URL" }), "p09");
    expect(scroller.scrollTop).toBe(0);
    expect(rowIds()[0]).toBe(901);
    expect(screen.getByTestId("pages-count")).toHaveTextContent("Showing 100 of 1000 captured pages");
  });
});

describe("useRunPages through the view", () => {
  test("a reply for the previous run that arrives after the switch is dropped", async () => {
    const replies = new Map<number, ReturnType<typeof deferred<RunPages>>>();
    mockCommands({
      get_run_pages: ({ runId }) => {
        const reply = deferred<RunPages>();
        replies.set(runId as number, reply);
        return reply.promise;
      },
      get_page_findings: () => [],
    });
    const { rerender } = render(<PagesView runId={1} run={null} onNewAudit={() => {}} />);
    await advance(0);
    rerender(<PagesView runId={2} run={null} onNewAudit={() => {}} />);
    await advance(0);
    await settle(() => replies.get(2)!.resolve({ pages: [pageRow({ id: 20, url: "https://two.test/" })], summary: pagesSummary({ total_pages: 1 }) }));
    await settle(() => replies.get(1)!.resolve({ pages: [pageRow({ id: 10, url: "https://one.test/" })], summary: pagesSummary({ total_pages: 1 }) }));
    expect(rowIds()).toEqual([20]);
  });
});
