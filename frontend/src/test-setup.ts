import "@testing-library/jest-dom/vitest";
import { vi } from "vitest";

// Testing Library recognises fake timers only through a global `jest`; without it, its async
// helpers wait on a faked setTimeout that never fires. Point it at Vitest's clock.
Object.assign(globalThis, {
  jest: { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) },
});
