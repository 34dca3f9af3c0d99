import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { vi } from "vitest";

// findBy… and waitFor wait for a hang, not for a speed: a busy machine renders slowly.
configure({ asyncUtilTimeout: 30_000 });

// Testing Library recognises fake timers only through a global `jest`; without it, its async
// helpers wait on a faked setTimeout that never fires. Point it at Vitest's clock.
Object.assign(globalThis, {
  jest: { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) },
});
