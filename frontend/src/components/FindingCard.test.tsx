import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { mockClipboard } from "../test/clipboard";
import { advance } from "../test/commands";
import { finding } from "../test/fixtures";
import { FindingCard } from "./FindingCard";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup(overrides = {}) {
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  const source = finding(overrides);
  render(<FindingCard finding={source} />);
  return { user, source };
}

const card = () => screen.getByTestId("finding-card");

describe("FindingCard", () => {
  test("collapsed: severity, category label, title, impact · effort and the URL with its tooltip", () => {
    setup({ code: "TITLE_MISSING", severity: "Critical", category: "Seo", title: "Page title is missing", page_url: "https://example.com/a" });
    expect(screen.getByText("Critical")).toHaveClass("text-red-400", "uppercase");
    expect(screen.getByText("SEO")).toBeInTheDocument();
    expect(screen.getByText("High impact · low effort")).toBeInTheDocument();
    expect(screen.getByText("https://example.com/a")).toHaveAttribute("title", "https://example.com/a");
    expect(screen.getByText("https://example.com/a")).toHaveAttribute("data-selectable");
    expect(screen.queryByText("Why it matters")).not.toBeInTheDocument();
  });

  test.each([
    ["Warning", "text-amber-400", "border-l-amber-500"],
    ["Info", "text-blue-400", "border-l-blue-500"],
    ["Odd", "text-neutral-400", "border-l-surface-500"],
  ])("severity %s has its colour and frame", (severity, text, frame) => {
    setup({ severity });
    expect(screen.getByText(severity)).toHaveClass(text);
    expect(card()).toHaveClass(frame);
  });

  test("a press anywhere expands it into detail, steps, snippet, verification and evidence; another collapses", async () => {
    const { user } = setup({ code: "TITLE_MISSING", detail: "Titles matter.", evidence: "<title></title>" });
    await user.click(screen.getByText("https://example.com/"));
    expect(screen.getByText("Titles matter.")).toBeInTheDocument();
    const steps = screen.getAllByRole("listitem").map((item) => item.textContent);
    expect(steps).toEqual([
      "1.Write a page-specific title led by the primary topic.",
      "2.Keep it natural and distinct from other site titles.",
      "3.Target 10–70 characters.",
    ]);
    expect(screen.getByText("<title>Primary topic — Specific value</title>").tagName).toBe("PRE");
    expect(screen.getByText("Inspect the rendered <head> and confirm exactly one non-empty title.")).toBeInTheDocument();
    // Evidence from the site is text, never markup.
    expect(screen.getByText("<title></title>").tagName).toBe("PRE");
    expect(card().querySelector("pre title")).toBeNull();

    await user.click(screen.getByRole("button", { expanded: true }));
    expect(screen.queryByText("Titles matter.")).not.toBeInTheDocument();
  });

  test("a code without an entry shows its recommendation as the only step, no starting point, and no empty evidence", async () => {
    const { user } = setup({ code: "NEW_RULE", severity: "Warning", recommendation: "Fix it this way.", evidence: "" });
    expect(screen.getByText("Medium impact · medium effort")).toBeInTheDocument();
    await user.click(card());
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["1.Fix it this way."]);
    expect(screen.queryByText("Starting point")).not.toBeInTheDocument();
    expect(screen.queryByText("Evidence")).not.toBeInTheDocument();
    expect(screen.getByText("Re-run the audit and confirm the finding is resolved.")).toBeInTheDocument();
  });

  test("Copy writes the snippet without toggling the card; Copied lasts 1.5 s, also through a collapse", async () => {
    const { user } = setup({ code: "HTML_LANG_MISSING" });
    const writeText = mockClipboard();
    await user.click(card());
    await user.click(screen.getByRole("button", { name: "Copy" }));
    await advance(0);
    expect(writeText).toHaveBeenCalledWith('<html lang="en">');
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    expect(screen.getByText("Starting point")).toBeInTheDocument();

    await user.click(card());
    await advance(1499);
    await user.click(card());
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    await advance(1);
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
  });

  test("a refused clipboard leaves the Copy button as it was, with no error", async () => {
    const { user } = setup({ code: "HTML_LANG_MISSING" });
    mockClipboard(() => Promise.reject(new DOMException("denied", "NotAllowedError")));
    await user.click(card());
    await user.click(screen.getByRole("button", { name: "Copy" }));
    await advance(0);
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});
