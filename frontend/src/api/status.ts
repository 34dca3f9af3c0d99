import type { RunStatus } from "./types";

// A run is finished once it is Done, Cancelled or Failed; everything else (Paused included) is
// still worth polling.
export function isTerminalStatus(status: RunStatus): boolean {
  if (status === "Done" || status === "Cancelled") return true;
  return typeof status === "object" && status !== null && "Failed" in status;
}
