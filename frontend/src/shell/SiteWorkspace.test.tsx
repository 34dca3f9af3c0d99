import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { advance, callsTo, mockCommands } from "../test/commands";
import { runSummary, SCORES, siteSummary } from "../test/fixtures";
import { SiteWorkspace } from "./SiteWorkspace";

vi.mock("../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const RUNS = [
  runSummary({ id: 12, status: "Done", scores: { ...SCORES, overall: 72 }, target_url: "https://example.com/" }),
  runSummary({ id: 11, status: { Failed: { cause: "Crawl error: refused" } }, target_url: "https://example.com/" }),
];

test("a run picked in History opens in Overview, and History then marks it", async () => {
  mockCommands({
    get_run: ({ runId }) => RUNS.find((run) => run.id === runId),
    get_findings: () => [],
    get_run_evidence: () => null,
    get_run_comparison: () => null,
  });
  const onSelectRun = vi.fn();
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  const site = siteSummary({ latest_run_id: 12 });
  const { rerender } = render(<SiteWorkspace site={site} runs={RUNS} activeRunId={null} onSelectRun={onSelectRun} onNewAudit={() => {}} />);
  await advance(0);
  expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Audit complete");

  await user.click(screen.getByRole("tab", { name: /History 2/ }));
  await user.click(within(screen.getByTestId("history-table")).getByRole("button", { name: /Run #11 / }));
  expect(onSelectRun).toHaveBeenCalledWith(11);
  rerender(<SiteWorkspace site={site} runs={RUNS} activeRunId={11} onSelectRun={onSelectRun} onNewAudit={() => {}} />);
  await advance(0);
  expect(screen.getByRole("tab", { name: /^Overview/ })).toHaveAttribute("aria-selected", "true");
  expect(screen.getByTestId("run-status-banner")).toHaveTextContent("Failed: Crawl error: refused");
  expect(callsTo("get_run").at(-1)).toEqual({ runId: 11 });

  await user.click(screen.getByRole("tab", { name: /History 2/ }));
  expect(within(screen.getByTestId("history-table")).getByRole("button", { name: /Run #11 / })).toHaveAttribute("aria-current", "true");
});

test("each tab controls the panel it shows, and the panel is named by its tab", async () => {
  mockCommands({ get_run: () => RUNS[0], get_findings: () => [], get_run_evidence: () => null, get_run_comparison: () => null });
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  render(<SiteWorkspace site={siteSummary({ latest_run_id: 12 })} runs={RUNS} activeRunId={null} onSelectRun={() => {}} onNewAudit={() => {}} />);
  await advance(0);

  for (const name of [/^Page ZELQ/, /^History 2/, /^Link intelligence/, /^Overview/]) {
    const tab = screen.getByRole("tab", { name });
    await user.click(tab);
    await advance(0);
    const panel = screen.getByRole("tabpanel", { name });
    expect(tab).toHaveAttribute("aria-selected", "true");
    expect(tab).toHaveAttribute("aria-controls", panel.id);
  }
});
