import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import type { RunStatus } from "../api/types";
import { OverallDeltaChip } from "./OverallDeltaChip";
import { RunStatusLabel } from "./RunStatusLabel";
import { ScoreChip } from "./ScoreChip";
import { SiteStatusBadge } from "./SiteStatusBadge";

describe("OverallDeltaChip", () => {
  test.each([
    ["an equal baseline", 72, 72, "ALL 72", "0", "text-neutral-500"],
    ["a higher baseline", 72, 80, "ALL 72", "-8", "text-red-400"],
    ["a lower baseline", 72, 65, "ALL 72", "+7", "text-green-400"],
  ])("with %s", (_, current, baseline, label, delta, colour) => {
    render(<OverallDeltaChip current={current} baseline={baseline} />);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.getByText(delta)).toHaveClass(colour);
  });

  test("without a baseline shows no difference", () => {
    const { container } = render(<OverallDeltaChip current={72} baseline={null} />);
    expect(container).toHaveTextContent(/^ALL 72$/);
  });
});

describe("ScoreChip", () => {
  test.each([
    [85, "85", "text-green-400"],
    [60, "60", "text-amber-400"],
    [0, "0", "text-red-400"],
    [null, "—", "text-neutral-500"],
  ])("score %s reads %s in its band colour", (score, text, colour) => {
    render(<ScoreChip label="SEO" score={score} />);
    expect(screen.getByText(text)).toHaveClass(colour);
    expect(screen.getByText("SEO", { exact: false })).toBeInTheDocument();
  });
});

describe("SiteStatusBadge", () => {
  test.each<[RunStatus, string]>([
    ["Done", "Ready"],
    ["Cancelled", "Ready"],
    [{ Failed: { cause: "x" } }, "Needs attention"],
    ["Pending", "Audit running"],
    [{ Paused: { reason: "x" } }, "Audit running"],
  ])("%j reads %s", (status, label) => {
    render(<SiteStatusBadge status={status} />);
    expect(screen.getByText(label)).toBeInTheDocument();
  });

  test("shows nothing for a site without runs", () => {
    const { container } = render(<SiteStatusBadge status={null} />);
    expect(container).toBeEmptyDOMElement();
  });
});

test("RunStatusLabel shows the status label in its colour", () => {
  render(<RunStatusLabel status={{ Crawling: { crawled: 3, total: 9 } }} />);
  expect(screen.getByText("Crawling")).toHaveClass("text-brand-400");
});
