import { useLayoutEffect, useState, type RefObject } from "react";

export type ElementSize = { width: number; height: number };

// The element's client size, measured when it is first shown, on every resize, and again when
// `remeasureKey` changes. Where the page has no resize observation only the first measurement
// is made.
export function useElementSize(ref: RefObject<HTMLElement | null>, remeasureKey?: unknown): ElementSize {
  const [size, setSize] = useState<ElementSize>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () =>
      setSize((current) =>
        current.width === element.clientWidth && current.height === element.clientHeight
          ? current
          : { width: element.clientWidth, height: element.clientHeight },
      );
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, remeasureKey]);
  return size;
}
