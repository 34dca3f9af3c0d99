import { useEffect, useRef, type RefObject } from "react";

// Replies that arrive after the view went away must change nothing.
export function useMounted(): RefObject<boolean> {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
