import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { RunSummary } from "../../api/types";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../../test/commands";
import { runSummary } from "../../test/fixtures";
import { NewAuditDialog } from "./NewAuditDialog";

vi.mock("../../api/invoke");

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const CREATED = runSummary({ id: 41, target_id: 7 });

function openDialog(handlers: Record<string, CommandHandler> = {}, initialUrl = "") {
  mockCommands({ start_audit: () => 41, get_run: () => CREATED, ...handlers });
  const onClose = vi.fn();
  const onCreated = vi.fn<(run: RunSummary) => void>();
  render(<NewAuditDialog initialUrl={initialUrl} onClose={onClose} onCreated={onCreated} />);
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  return { onClose, onCreated, user };
}

const urlField = () => screen.getByRole("textbox", { name: "Website URL" });

describe("NewAuditDialog", () => {
  test("opens with the defaults and the URL field focused", () => {
    openDialog();
    expect(screen.getByRole("dialog", { name: "Add or re-audit a site" })).toBeInTheDocument();
    expect(urlField()).toHaveFocus();
    expect(urlField()).toHaveValue("");
    expect(screen.getByRole("button", { name: /Site evidence/ })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("combobox", { name: /Page budget/ })).toHaveValue("50");
    expect(screen.getByRole("checkbox", { name: /Local business visibility/ })).not.toBeChecked();
    expect(screen.getByRole("button", { name: "Run site audit" })).toBeDisabled();
  });

  test("opened from a site's workspace it holds the site's root URL", () => {
    openDialog({}, "https://example.com/");
    expect(urlField()).toHaveValue("https://example.com/");
    expect(screen.getByRole("button", { name: "Run site audit" })).toBeEnabled();
  });

  test.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, Record<string, unknown>]>([
    ["the defaults", async () => {}, { mode: { SiteCrawl: { max_pages: 50 } }, localApplicable: false }],
    [
      "a budget of 1,000 pages",
      (user) => user.selectOptions(screen.getByRole("combobox", { name: /Page budget/ }), "1,000 pages"),
      { mode: { SiteCrawl: { max_pages: 1000 } }, localApplicable: false },
    ],
    [
      "a single page",
      (user) => user.click(screen.getByRole("button", { name: /Single page/ })),
      { mode: "SingleUrl", localApplicable: false },
    ],
    [
      "a single page with local scoring",
      async (user) => {
        await user.click(screen.getByRole("button", { name: /Single page/ }));
        await user.click(screen.getByRole("checkbox", { name: /Local business visibility/ }));
      },
      { mode: "SingleUrl", localApplicable: true },
    ],
    [
      "a site crawl with local scoring",
      (user) => user.click(screen.getByRole("checkbox", { name: /Local business visibility/ })),
      { mode: { SiteCrawl: { max_pages: 50 } }, localApplicable: true },
    ],
  ])("starts an audit with %s and hands the new run over", async (_, choose, sent) => {
    const { onCreated, onClose, user } = openDialog();
    await choose(user);
    await user.type(urlField(), "  Example.com  ");
    await user.keyboard("{Enter}");
    await advance(0);

    expect(callsTo("start_audit")).toEqual([{ url: "https://example.com/", ...sent }]);
    expect(callsTo("get_run")).toEqual([{ runId: 41 }]);
    expect(onCreated).toHaveBeenCalledWith(CREATED);
    expect(onClose).not.toHaveBeenCalled();
  });

  test.each(["exa mple.com", "ftp://files.example.com/"])(
    "%j shows the invalid-address message and sends nothing",
    async (typed) => {
      const { user } = openDialog();
      await user.type(urlField(), typed);
      await user.click(screen.getByRole("button", { name: "Run site audit" }));

      expect(screen.getByRole("alert")).toHaveTextContent("Enter a valid HTTP or HTTPS website URL.");
      expect(callsTo("start_audit")).toEqual([]);
      expect(urlField()).toBeEnabled();
    },
  );

  test("emptying the URL field clears the error shown for it", async () => {
    const { user } = openDialog();
    await user.type(urlField(), "exa mple.com");
    await user.click(screen.getByRole("button", { name: "Run site audit" }));
    expect(screen.getByRole("alert")).toBeInTheDocument();

    await user.type(urlField(), "{Backspace}");
    expect(screen.getByRole("alert")).toBeInTheDocument(); // still the same address being fixed
    await user.clear(urlField());
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  test("a long error is shown outside the scrolling body, above the footer, never under it", async () => {
    const longText = `Enter a valid domain or URL: ${"x".repeat(5000)}`;
    const { user } = openDialog({
      start_audit: () => {
        throw { type: "InvalidUrl", message: longText };
      },
    });
    await user.type(urlField(), "example.com");
    await user.keyboard("{Enter}");
    await advance(0);

    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(longText);
    expect(screen.getByTestId("modal-body")).not.toContainElement(alert);
    const cancel = screen.getByRole("button", { name: "Cancel" });
    expect(alert.compareDocumentPosition(cancel) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  test("a URL of blanks only keeps the submit button disabled", async () => {
    const { user } = openDialog();
    await user.type(urlField(), "   ");
    expect(screen.getByRole("button", { name: "Run site audit" })).toBeDisabled();
  });

  test("single page hides the budget; back to site evidence shows the budget chosen before", async () => {
    const { user } = openDialog();
    await user.selectOptions(screen.getByRole("combobox", { name: /Page budget/ }), "250 pages");
    await user.click(screen.getByRole("button", { name: /Single page/ }));
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Run page audit" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: /Site evidence/ }));
    expect(screen.getByRole("combobox", { name: /Page budget/ })).toHaveValue("250");
  });

  test.each<[string, CommandHandler, CommandHandler, string]>([
    [
      "a refused start shows the native text",
      () => {
        throw { type: "Crawl", message: "An audit is already running for this site." };
      },
      () => CREATED,
      "An audit is already running for this site.",
    ],
    [
      "a failure without text shows the fixed sentence",
      () => {
        throw { type: "AuditNotFound" };
      },
      () => CREATED,
      "The audit could not be started.",
    ],
    [
      "a failed read of the started run keeps the dialog open",
      () => 41,
      () => {
        throw "Command get_run not found";
      },
      "Command get_run not found",
    ],
  ])("%s", async (_, start, getRun, text) => {
    const { onCreated, user } = openDialog({ start_audit: start, get_run: getRun });
    await user.type(urlField(), "example.com");
    await user.keyboard("{Enter}");
    await advance(0);

    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(onCreated).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Run site audit" })).toBeEnabled();
  });

  test("while the audit is starting, every way of closing is ignored", async () => {
    const started = deferred<number>();
    const { onClose, user } = openDialog({ start_audit: () => started.promise });
    await user.type(urlField(), "example.com");
    await user.keyboard("{Enter}");

    expect(screen.getByRole("button", { name: "Starting audit…" })).toBeDisabled();
    expect(urlField()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Close" })).toBeDisabled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByTestId("modal-backdrop"));
    expect(onClose).not.toHaveBeenCalled();

    await settle(() => started.resolve(41));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test.each<[string, () => void]>([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a mouse-down on the backdrop", () => fireEvent.mouseDown(screen.getByTestId("modal-backdrop"))],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ])("%s closes the dialog", (_, action) => {
    const { onClose } = openDialog();
    action();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("a mouse-down inside the panel released on the backdrop does not close", () => {
    const { onClose } = openDialog();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseUp(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(onClose).not.toHaveBeenCalled();
  });
});
