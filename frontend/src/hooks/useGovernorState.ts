import { useCallback, useEffect, useState } from "react";
import { ApiClient } from "../api/client";
import type { GovernorState } from "../api/types";
import { useInterval } from "./useInterval";
import { useMounted } from "./useMounted";

export const GOVERNOR_POLL_MS = 2000;

// The governor is polled for the life of the view; a failure keeps the last state shown.
export function useGovernorState(): GovernorState | null {
  const [state, setState] = useState<GovernorState | null>(null);
  const mounted = useMounted();

  const load = useCallback(() => {
    ApiClient.governor.getState().then(
      (reply) => {
        if (mounted.current) setState(reply);
      },
      () => {},
    );
  }, [mounted]);

  useEffect(load, [load]);
  useInterval(load, GOVERNOR_POLL_MS);
  return state;
}
