// Test support: a scripted system clipboard. Install it after userEvent.setup(), which puts its own
// stub in place.
import { vi } from "vitest";

export function mockClipboard(writeText: (text: string) => Promise<void> = async () => {}) {
  const spy = vi.fn(writeText);
  Object.defineProperty(navigator, "clipboard", { value: { writeText: spy }, configurable: true });
  return spy;
}

export function removeClipboard() {
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
}
