import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ALL_FILTERS } from "../../playbook/types";
import { mockClipboard, removeClipboard } from "../../test/clipboard";
import { advance } from "../../test/commands";
import { finding, runSummary } from "../../test/fixtures";
import { ActionExportDialog } from "./ActionExportDialog";
import SMALL_RUN_PLAN from "./golden/small-run.txt?raw";
import { SMALL_RUN, SMALL_RUN_FINDINGS } from "./golden/smallRun";

const RUN = runSummary({ id: 4 });
const FINDINGS = [
  finding({ id: 1, code: "HTTP_STATUS", severity: "Critical", category: "Technical", title: "Error status" }),
  finding({ id: 2, code: "TITLE_LENGTH", severity: "Warning", category: "Seo", title: "Title length" }),
  finding({ id: 3, code: "H1_MULTIPLE", severity: "Info", category: "Seo", title: "Two headings" }),
];

// Longer than a frame of the fake clock, so that the first paint has passed.
const FRAME_MS = 20;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The dialog as it stands once its first frame was painted and its text built.
async function renderDialog(initialFilters = ALL_FILTERS, onClose = vi.fn()) {
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  render(<ActionExportDialog run={RUN} findings={FINDINGS} initialFilters={initialFilters} onClose={onClose} />);
  await advance(FRAME_MS);
  return { user, onClose };
}

const planText = () => (screen.getByRole("textbox", { name: "Editable agent instructions" }) as HTMLTextAreaElement).value;
const copyButton = () => screen.getByRole("button", { name: /^Cop(y all|ied)$/ });

// Presses Copy all and lets the clipboard's answer arrive.
async function pressCopy(user: ReturnType<typeof userEvent.setup>) {
  await user.click(copyButton());
  await advance(0);
}

describe("ActionExportDialog", () => {
  test("paints before its text is built, empty and read-only with nothing to copy; the text that follows copies as the golden plan", async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const writeText = mockClipboard();
    render(<ActionExportDialog run={SMALL_RUN} findings={SMALL_RUN_FINDINGS} initialFilters={ALL_FILTERS} onClose={vi.fn()} />);
    const area = screen.getByRole("textbox", { name: "Editable agent instructions" });
    expect(area).toHaveValue("");
    expect(area).toHaveAttribute("readonly");
    expect(screen.getByTestId("export-action-count")).toHaveTextContent("3 actions selected");
    for (const name of ["Reset", "Select all", "Copy all"]) expect(screen.getByRole("button", { name })).toBeDisabled();

    await advance(FRAME_MS);
    expect(screen.getByRole("textbox", { name: "Editable agent instructions" })).not.toHaveAttribute("readonly");
    await pressCopy(user);
    expect(writeText).toHaveBeenCalledWith(SMALL_RUN_PLAN);
  });

  test("opens on the report's filters; its own filters change the count and the text, not the report's", async () => {
    const initial = { ...ALL_FILTERS, category: "Seo" as const };
    const { user } = await renderDialog(initial);
    expect(screen.getByRole("combobox", { name: "Filter by category" })).toHaveValue("Seo");
    expect(screen.getByTestId("export-action-count")).toHaveTextContent("2 actions selected");
    expect(planText()).toContain("Filter: SEO\nActions: 2\n");

    await user.selectOptions(screen.getByRole("combobox", { name: "Filter by severity" }), "Info");
    expect(screen.getByTestId("export-action-count")).toHaveTextContent("1 action selected");
    expect(planText()).toContain("1. Two headings");
    expect(initial).toEqual({ ...ALL_FILTERS, category: "Seo" });
  });

  test("a keystroke in the header rebuilds the text and drops hand edits; typing after a copy resets the button", async () => {
    const { user } = await renderDialog();
    mockClipboard();
    const area = screen.getByRole("textbox", { name: "Editable agent instructions" });
    fireEvent.change(area, { target: { value: "my own notes" } });
    await pressCopy(user);
    expect(copyButton()).toHaveTextContent("Copied");

    fireEvent.change(area, { target: { value: "my own notes, more" } });
    expect(copyButton()).toHaveTextContent("Copy all");

    await user.type(screen.getByRole("textbox", { name: "Optional header" }), "R");
    expect(planText().startsWith("R\n\nZelqor action plan\n")).toBe(true);
  });

  test("a section switch that changes nothing in the text still discards hand edits", async () => {
    const { user } = await renderDialog();
    const area = screen.getByRole("textbox", { name: "Editable agent instructions" });
    const generated = planText();
    fireEvent.change(area, { target: { value: "edited" } });
    // None of the three codes has a starting point.
    await user.click(screen.getByRole("checkbox", { name: "Starting point" }));
    expect(planText()).toBe(generated);
  });

  test("Copy all writes the edited text; Copied lasts 2 s from the first success, not extended by a second", async () => {
    const { user } = await renderDialog();
    const writeText = mockClipboard();
    fireEvent.change(screen.getByRole("textbox", { name: "Editable agent instructions" }), {
      target: { value: "hand edited plan" },
    });
    await pressCopy(user);
    expect(writeText).toHaveBeenCalledWith("hand edited plan");
    expect(copyButton()).toHaveTextContent("Copied");

    await advance(1500);
    await pressCopy(user);
    await advance(499);
    expect(copyButton()).toHaveTextContent("Copied");
    await advance(1);
    expect(copyButton()).toHaveTextContent("Copy all");

    await pressCopy(user);
    await advance(1999);
    expect(copyButton()).toHaveTextContent("Copied");
  });

  test("after an edit turned Copied off, the next copy gets a fresh 2 s", async () => {
    const { user } = await renderDialog();
    mockClipboard();
    await pressCopy(user);
    await advance(1000);
    fireEvent.change(screen.getByRole("textbox", { name: "Editable agent instructions" }), { target: { value: "edit" } });
    await pressCopy(user);
    await advance(1500);
    expect(copyButton()).toHaveTextContent("Copied");
    await advance(500);
    expect(copyButton()).toHaveTextContent("Copy all");
  });

  test.each([
    ["a refusal with a message", () => mockClipboard(async () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"))), "Write permission denied."],
    ["no clipboard at all", removeClipboard, "The action plan could not be copied. Select the text and copy it manually."],
  ])("%s shows the alert and keeps the text; Reset clears it", async (_, install, message) => {
    const { user } = await renderDialog();
    install();
    const before = planText();
    await pressCopy(user);
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(copyButton()).toHaveTextContent("Copy all");
    expect(planText()).toBe(before);

    fireEvent.change(screen.getByRole("textbox", { name: "Editable agent instructions" }), { target: { value: "x" } });
    expect(screen.getByRole("alert")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Reset" }));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(planText()).toBe(before);
  });

  test("the footer counts characters with digit grouping; an empty text disables Select all and Copy all", async () => {
    await renderDialog();
    const area = screen.getByRole("textbox", { name: "Editable agent instructions" }) as HTMLTextAreaElement;
    expect(screen.getByText(`${planText().length.toLocaleString()} characters`)).toBeInTheDocument();
    expect(planText().length).toBeGreaterThan(1000);
    expect(screen.getByText(/^\d,\d{3} characters$/)).toBeInTheDocument();

    fireEvent.change(area, { target: { value: "" } });
    expect(screen.getByText("0 characters")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Select all" })).toBeDisabled();
    expect(copyButton()).toBeDisabled();
  });

  test("Select all focuses the text area and selects all of it", async () => {
    const { user } = await renderDialog();
    await user.click(screen.getByRole("button", { name: "Select all" }));
    const area = screen.getByRole("textbox", { name: "Editable agent instructions" }) as HTMLTextAreaElement;
    expect(area).toHaveFocus();
    expect([area.selectionStart, area.selectionEnd]).toEqual([0, area.value.length]);
  });

  test("Escape, the backdrop and the close button close it; a press inside the panel does not", async () => {
    const { user, onClose } = await renderDialog();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(window, { key: "Escape" });
    });
    fireEvent.mouseDown(screen.getByTestId("modal-backdrop"));
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
