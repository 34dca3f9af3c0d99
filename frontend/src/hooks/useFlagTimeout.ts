import { useEffect, useState } from "react";

// An on/off flag that turns itself off `ms` after it was turned on. Turning it on again while it
// is on does not extend it; a flag turned off early cancels the pending reset, and so does
// unmounting.
export function useFlagTimeout(ms: number): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return;
    const timer = setTimeout(() => setOn(false), ms);
    return () => clearTimeout(timer);
  }, [on, ms]);
  return [on, setOn];
}
