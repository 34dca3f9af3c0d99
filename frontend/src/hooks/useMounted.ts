import { useCallback, useEffect, useRef } from "react";

// Replies that arrive after the view went away must change nothing. Returns a stable check.
export function useMounted(): () => boolean {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => mounted.current, []);
}
