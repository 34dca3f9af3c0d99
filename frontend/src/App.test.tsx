import { render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { App } from "./App";

afterEach(() => vi.unstubAllGlobals());

test("shows the governor reply", async () => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => ({
      json: async () => ({
        ok: true,
        value: { mode: "Polite", status: "FullSpeed", inference_threads: 6, crawl_concurrency: 4 },
      }),
    })),
  );
  render(<App />);
  expect(await screen.findByTestId("governor")).toHaveTextContent("Polite · FullSpeed · 6 threads");
});
