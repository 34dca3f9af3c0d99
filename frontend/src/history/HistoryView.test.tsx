import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, test, vi } from "vitest";
import type { PageScores, RunSummary } from "../api/types";
import { runSummary } from "../test/fixtures";
import { HistoryView } from "./HistoryView";

const scores = (overall: number, local: number | null = 50): PageScores => ({ seo: 81, aeo: 62, generative: 40, local, overall });

function renderHistory(runs: RunSummary[], activeRunId: number | null = null) {
  const onSelect = vi.fn();
  const onNewAudit = vi.fn();
  render(<HistoryView runs={runs} activeRunId={activeRunId} onSelect={onSelect} onNewAudit={onNewAudit} />);
  return { onSelect, onNewAudit, user: userEvent.setup() };
}

// The table (wide windows) is the one read here; the cards hold the same entries.
const table = () => screen.getByTestId("history-table");
const entry = (id: number) => within(table()).getByRole("button", { name: new RegExp(`Run #${id} `) });

describe("HistoryView", () => {
  test("an empty list shows the header and the empty box; both buttons ask for a new audit", async () => {
    const { onNewAudit, user } = renderHistory([]);
    expect(screen.getByRole("heading", { name: "Audit history" })).toBeInTheDocument();
    expect(screen.getByText("No audit history")).toBeInTheDocument();
    expect(screen.queryByTestId("history-table")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "+ Run another audit" }));
    await user.click(screen.getByRole("button", { name: "Run audit" }));
    expect(onNewAudit).toHaveBeenCalledTimes(2);
  });

  test("entries keep the list's order and each overall change is against the next older done run", () => {
    renderHistory([
      runSummary({ id: 9, status: "Done", scores: scores(80) }),
      runSummary({ id: 8, status: { Failed: { cause: "boom" } }, scores: null }),
      runSummary({ id: 7, status: "Done", scores: scores(84) }),
      runSummary({ id: 6, status: "Done", scores: scores(65) }),
      runSummary({ id: 5, status: "Done", scores: scores(65, null) }),
    ]);
    const rows = within(table()).getAllByRole("button");
    expect(rows.map((row) => row.getAttribute("data-run-id"))).toEqual(["9", "8", "7", "6", "5"]);

    expect(within(entry(9)).getByText("-4")).toHaveClass("text-red-400");
    expect(within(entry(8)).getByText("Awaiting scores")).toBeInTheDocument();
    expect(within(entry(8)).getByText("Failed")).toBeInTheDocument();
    expect(within(entry(7)).getByText("+19")).toHaveClass("text-green-400");
    expect(within(entry(6)).getByText("0")).toHaveClass("text-neutral-500");
    expect(entry(5)).toHaveTextContent(/ALL 65›$/);
    expect(within(entry(5)).getByText("LOC", { exact: false }).nextSibling).toHaveTextContent("—");
  });

  test.each([
    ["a running audit", { Crawling: { crawled: 1, total: 5 } }, "Crawling"],
    ["a queued audit", "Pending", "Queued"],
    ["a cancelled audit", "Cancelled", "Cancelled"],
  ] as const)("%s shows its status and Awaiting scores", (_, status, label) => {
    renderHistory([runSummary({ id: 3, status, scores: null })]);
    expect(within(entry(3)).getByText(label)).toBeInTheDocument();
    expect(within(entry(3)).getByText("Awaiting scores")).toBeInTheDocument();
  });

  test("each entry reads its start time, number and scope", () => {
    renderHistory([
      runSummary({ id: 12, mode: { SiteCrawl: { max_pages: 50 } }, created_at: "2026-03-05 14:07:00" }),
      runSummary({ id: 11, mode: "SingleUrl", created_at: "not a time" }),
    ]);
    expect(within(entry(12)).getByText("Run #12 · Site crawl · up to 50 pages")).toBeInTheDocument();
    expect(within(entry(12)).getByText("Mar 5, 2026, 2:07 PM")).toBeInTheDocument();
    expect(within(entry(11)).getByText("Run #11 · Single page")).toBeInTheDocument();
    expect(within(entry(11)).getByText("Unknown date")).toBeInTheDocument();
  });

  test("the active run is marked in both layouts; pressing an entry selects its run", async () => {
    const { onSelect, user } = renderHistory([runSummary({ id: 2 }), runSummary({ id: 1 })], 1);
    expect(entry(1)).toHaveAttribute("aria-current", "true");
    expect(entry(2)).not.toHaveAttribute("aria-current");
    const card = within(screen.getByTestId("history-cards")).getByRole("button", { name: /Run #1 / });
    expect(card).toHaveClass("border-brand-500");
    await user.click(entry(2));
    expect(onSelect).toHaveBeenCalledWith(2);
  });

  test("an active run id that is not listed marks nothing", () => {
    renderHistory([runSummary({ id: 2 })], 40);
    expect(screen.queryAllByRole("button", { current: true })).toHaveLength(0);
  });
});
