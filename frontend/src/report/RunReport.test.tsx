import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Finding, RunStatus, RunSummary } from "../api/types";
import { RUN_POLL_MS } from "../hooks/useRun";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../test/commands";
import { finding, runEvidence, runSummary, SCORES } from "../test/fixtures";
import { RunReport } from "./RunReport";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

type Workspace = { run: RunSummary; findings?: Finding[]; handlers?: Record<string, CommandHandler> };

async function renderReport({ run, findings = [], handlers = {} }: Workspace, runId: number | null = run.id) {
  mockCommands({
    get_run: () => run,
    get_findings: () => findings,
    get_run_evidence: () => runEvidence(),
    get_run_comparison: () => null,
    cancel_audit: () => null,
    ...handlers,
  });
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  const view = render(<RunReport runId={runId} />);
  await advance(0);
  return { user, ...view };
}

const gaugeTexts = () => screen.getAllByTestId("score-ring").map((ring) => ring.textContent);
const cards = () => screen.queryAllByTestId("finding-card");

describe("RunReport by run state", () => {
  test.each<[string, RunStatus, string, boolean]>([
    ["pending", "Pending", "Queued", true],
    ["crawling", { Crawling: { crawled: 3, total: 50 } }, "Crawling 3 / 50 pages", true],
    ["scoring", "Scoring", "Scoring…", true],
    ["paused", { Paused: { reason: "low memory" } }, "Paused — low memory", false],
    ["failed", { Failed: { cause: "Crawl error: connection refused" } }, "Failed: Crawl error: connection refused", false],
    ["cancelled", "Cancelled", "Cancelled", false],
  ])("a %s run: its banner, empty gauges and no results", async (_, status, banner, cancel) => {
    await renderReport({ run: runSummary({ status }) });
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent(banner);
    expect(screen.queryByRole("button", { name: "Cancel" }) !== null).toBe(cancel);
    expect(gaugeTexts()).toEqual(["—SEO", "—AEO", "—Generative", "—Local", "—Overall"]);
    expect(screen.queryByText(/^Scores are deterministic/)).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Evidence" })).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Path to 90+" })).not.toBeInTheDocument();
    expect(screen.getByText("Findings appear here as the audit runs.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Copy actions" })).not.toBeInTheDocument();
    expect(callsTo("get_findings")).toHaveLength(0);
  });

  test("a failed run states its stored cause in red", async () => {
    await renderReport({ run: runSummary({ status: { Failed: { cause: "IO error: disk full" } } }) });
    const banner = screen.getByTestId("run-status-banner");
    expect(banner).toHaveClass("text-red-400");
    expect(within(banner).getByText("Failed: IO error: disk full")).toHaveAttribute("title", "Failed: IO error: disk full");
  });

  test("a done run without findings: scores, note, evidence, path to 90+, and No findings recorded.", async () => {
    await renderReport({ run: runSummary({ status: "Done", scores: SCORES, target_url: "https://example.com/" }) });
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Audit complete — https://example.com/");
    expect(gaugeTexts()).toEqual(["82SEO", "61AEO", "55Generative", "—Local", "70Overall"]);
    expect(screen.getByText(/^Scores are deterministic/)).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Evidence" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Path to 90+" })).toBeInTheDocument();
    expect(screen.getByText("No findings recorded.")).toBeInTheDocument();
    expect(screen.queryByTestId("severity-counts")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^All / })).not.toBeInTheDocument();
  });

  test("a done run whose evidence and comparison are absent shows neither, and the rest as usual", async () => {
    await renderReport({
      run: runSummary({ status: "Done", scores: SCORES }),
      handlers: { get_run_evidence: () => null, get_run_comparison: () => { throw "Command get_run_comparison not found"; } },
    });
    expect(screen.queryByRole("region", { name: "Evidence" })).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Since prior audit" })).not.toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Path to 90+" })).toBeInTheDocument();
  });

  test("a comparison shows its strip above the gauges", async () => {
    const comparison = {
      baseline_run_id: 3,
      baseline_created_at: "2026-12-01 10:00:00",
      score_delta: { overall: 4, seo: 1, aeo: 0, generative: null, local: null },
      pages_delta: 0,
      new_findings: [],
      resolved_findings: [],
    };
    await renderReport({ run: runSummary({ status: "Done", scores: SCORES }), handlers: { get_run_comparison: () => comparison } });
    expect(screen.getByRole("region", { name: "Since prior audit" })).toHaveTextContent("Run #3");
  });

  test("no run id shows the placeholder; a failed load only the error text", async () => {
    const { unmount } = await renderReport({ run: runSummary() }, null);
    expect(screen.getByRole("heading", { name: "Zelqor" })).toBeInTheDocument();
    expect(screen.getByText("Select an existing audit from the sidebar, or start a new one to begin.")).toBeInTheDocument();
    unmount();

    await renderReport({ run: runSummary(), handlers: { get_run: () => { throw { type: "AuditNotFound" }; } } });
    expect(screen.getByText("Audit Not Found")).toHaveClass("text-red-400");
    expect(screen.queryByTestId("run-status-banner")).not.toBeInTheDocument();
  });

  test("Cancel asks for cancel_audit; the banner changes only with the next poll", async () => {
    let status: RunStatus = { Crawling: { crawled: 1, total: 5 } };
    const { user } = await renderReport({ run: runSummary({ id: 9 }), handlers: { get_run: () => runSummary({ id: 9, status }) } });
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(callsTo("cancel_audit")).toEqual([{ runId: 9 }]);
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Crawling 1 / 5 pages");
    status = "Cancelled";
    await advance(RUN_POLL_MS);
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent(/^Cancelled$/);
    expect(screen.queryByRole("button", { name: "Cancel" })).not.toBeInTheDocument();
  });

  test("a run that finishes while shown gains its scores, evidence and actions together", async () => {
    let status: RunStatus = "Scoring";
    await renderReport({
      run: runSummary(),
      findings: [finding({ code: "TITLE_MISSING", severity: "Critical" })],
      handlers: { get_run: () => runSummary({ status, scores: status === "Done" ? SCORES : null }) },
    });
    expect(cards()).toHaveLength(0);
    status = "Done";
    await advance(RUN_POLL_MS);
    expect(gaugeTexts()[4]).toBe("70Overall");
    expect(cards()).toHaveLength(1);
    expect(screen.getByRole("region", { name: "Evidence" })).toBeInTheDocument();
  });

  test("a done run never shows without its findings: no false No findings recorded. while they load", async () => {
    let status: RunStatus = "Scoring";
    let findingsReply = deferred<Finding[]>();
    await renderReport({
      run: runSummary(),
      handlers: {
        get_run: () => runSummary({ status, scores: status === "Done" ? SCORES : null }),
        get_findings: () => findingsReply.promise,
      },
    });
    status = "Done";
    await advance(RUN_POLL_MS);
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Scoring…");
    expect(screen.queryByText("No findings recorded.")).not.toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Path to 90+" })).not.toBeInTheDocument();

    await settle(() => findingsReply.resolve([finding({ code: "TITLE_MISSING", severity: "Critical" })]));
    expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Audit complete");
    expect(cards()).toHaveLength(1);

    // Opened when already done: "Loading…" until the findings are there.
    findingsReply = deferred<Finding[]>();
    cleanup();
    render(<RunReport runId={1} />);
    await advance(0);
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    await settle(() => findingsReply.resolve([]));
    expect(screen.getByText("No findings recorded.")).toBeInTheDocument();
  });
});

describe("RunReport action list", () => {
  const DONE = runSummary({ status: "Done", scores: SCORES });

  function manyFindings(count: number): Finding[] {
    return Array.from({ length: count }, (_, index) =>
      finding({ id: index + 1, code: index % 2 ? "TITLE_LENGTH" : "HTTP_STATUS", category: index % 2 ? "Seo" : "Technical", severity: "Warning" }),
    );
  }

  test("250 findings page by 100; a filter change goes back to 100", async () => {
    // Text queries: role queries over hundreds of cards are slow enough to time out a busy machine.
    await renderReport({ run: DONE, findings: manyFindings(250) });
    expect(cards()).toHaveLength(100);
    fireEvent.click(screen.getByText("Show 100 more · 150 remaining"));
    expect(cards()).toHaveLength(200);
    fireEvent.click(screen.getByText("Show 100 more · 50 remaining"));
    expect(cards()).toHaveLength(250);
    expect(screen.queryByText(/Show 100 more/)).not.toBeInTheDocument();

    fireEvent.change(screen.getByLabelText("Filter actions by effort"), { target: { value: "Low" } });
    expect(cards()).toHaveLength(100);
    expect(screen.getByText("Show 100 more · 25 remaining").tagName).toBe("BUTTON");
  });

  test("cards come in priority order; chips count all findings and hide empty categories", async () => {
    const findings = [
      finding({ id: 1, code: "TITLE_LENGTH", category: "Seo", severity: "Critical", title: "Short title" }),
      finding({ id: 2, code: "HTTP_STATUS", category: "Technical", severity: "Critical", title: "Error status" }),
      finding({ id: 3, code: "CONTENT_THIN", category: "Seo", severity: "Warning", title: "Thin" }),
      finding({ id: 4, code: "NEW_RULE", category: "SpunContent", severity: "Info", title: "Spun" }),
    ];
    const { user } = await renderReport({ run: DONE, findings });
    expect(cards().map((card) => within(card).getByRole("button").textContent)).toEqual([
      expect.stringContaining("Error status"),
      expect.stringContaining("Thin"),
      expect.stringContaining("Short title"),
      expect.stringContaining("Spun"),
    ]);
    expect(screen.getByTestId("severity-counts")).toHaveTextContent("2 critical · 1 warnings");
    const chips = screen.getAllByRole("button", { pressed: false }).concat(screen.getAllByRole("button", { pressed: true }));
    expect(chips.map((chip) => chip.textContent).sort()).toEqual(["All 4", "SEO 2", "Technical 1"]);

    await user.click(screen.getByRole("button", { name: "SEO 2" }));
    expect(screen.getByRole("button", { name: "SEO 2" })).toHaveAttribute("aria-pressed", "true");
    expect(cards()).toHaveLength(2);

    await user.selectOptions(screen.getByRole("combobox", { name: "Filter actions by severity" }), "Info");
    expect(screen.getByText("No actions match the current filters.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "All 4" })).toBeInTheDocument();
  });

  test("Copy actions opens the export on the current filters; the report's filters stay its own", async () => {
    const findings = [finding({ category: "Seo" }), finding({ category: "Technical", code: "HTTP_STATUS" })];
    const { user } = await renderReport({ run: DONE, findings });
    await user.click(screen.getByRole("button", { name: "Technical 1" }));
    await user.click(screen.getByRole("button", { name: "Copy actions" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("combobox", { name: "Filter by category" })).toHaveValue("Technical");

    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Filter by category" }), "All");
    await user.click(within(dialog).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Technical 1" })).toHaveAttribute("aria-pressed", "true");
    expect(cards()).toHaveLength(1);
  });

  test("a new run id starts the view over: filters, paging and a loading state", async () => {
    mockCommands({
      get_run: ({ runId }) => runSummary({ id: runId as number, status: "Done", scores: SCORES }),
      get_findings: () => manyFindings(150),
      get_run_evidence: () => null,
      get_run_comparison: () => null,
    });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const { rerender } = render(<RunReport runId={1} />);
    await advance(0);
    await user.click(screen.getByText(/^SEO \d+$/));
    expect(screen.getByText(/^SEO \d+$/)).toHaveAttribute("aria-pressed", "true");
    rerender(<RunReport runId={2} />);
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    await advance(0);
    expect(screen.getByText("All 150")).toHaveAttribute("aria-pressed", "true");
    expect(cards()).toHaveLength(100);
  });
});
