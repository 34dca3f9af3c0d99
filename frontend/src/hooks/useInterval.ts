import { useEffect, useRef } from "react";

// Calls `callback` every `delayMs` while `delayMs` is not null. Ticks do not wait for one another:
// a slow reply never delays the next call. The latest callback is used without restarting the timer.
export function useInterval(callback: () => void, delayMs: number | null): void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  useEffect(() => {
    if (delayMs === null) return;
    const timer = setInterval(() => latest.current(), delayMs);
    return () => clearInterval(timer);
  }, [delayMs]);
}
