import { useState } from "react";
import { ApiClient } from "../api/client";
import type { GovernorState } from "../api/types";
import { usePolledCommand } from "./usePolledCommand";

export const GOVERNOR_POLL_MS = 2000;

const readGovernor = () => ApiClient.governor.getState();

// The governor is polled for the life of the view; a failure keeps the last state shown.
export function useGovernorState(): GovernorState | null {
  const [state, setState] = useState<GovernorState | null>(null);
  usePolledCommand({
    call: readGovernor,
    pollMs: GOVERNOR_POLL_MS,
    onReply: setState,
    onFailure: () => {},
    pollsAfter: () => true,
    pollsAfterFailure: true,
  });
  return state;
}
