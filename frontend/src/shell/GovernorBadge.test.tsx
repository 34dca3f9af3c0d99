import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import type { GovernorState } from "../api/types";
import { GovernorBadge } from "./GovernorBadge";

describe("GovernorBadge", () => {
  const state = (status: GovernorState["status"]): GovernorState => ({
    mode: "Polite",
    status,
    inference_threads: 6,
    crawl_concurrency: 4,
  });

  test.each<[GovernorState | null, string, string]>([
    [null, "Governor unavailable", "text-neutral-500"],
    [state("FullSpeed"), "Full speed", "text-green-400"],
    [state("Yielding"), "Yielding to other apps", "text-amber-400"],
    [state("PausedLowMemory"), "Paused — low memory", "text-red-400"],
  ])("%j reads %s", (governor, text, colour) => {
    render(<GovernorBadge state={governor} />);
    const badge = screen.getByTestId("governor");
    expect(badge).toHaveTextContent(text);
    expect(badge.parentElement).toHaveClass(colour);
    if (governor) expect(badge.parentElement).toHaveAttribute("title", "Mode: Polite · 6 inference threads");
    else expect(badge.parentElement).not.toHaveAttribute("title");
  });
});
