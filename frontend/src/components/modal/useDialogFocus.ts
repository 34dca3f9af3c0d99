import { useEffect, type RefObject } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE));
}

// The field a dialog names with `data-autofocus`, else its first control, else the panel itself.
function focusStart(panel: HTMLElement): void {
  const start = panel.querySelector<HTMLElement>("[data-autofocus]:not([disabled])") ?? focusableIn(panel)[0] ?? panel;
  start.focus();
}

// A modal dialog holds the keyboard while it is open: focus moves into it, Tab and Shift+Tab
// wrap around its controls instead of reaching the page behind the backdrop, and when it closes
// focus returns to the control that had it before (the button that opened it).
export function useDialogFocus(panel: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = panel.current;
    if (!element) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusStart(element);

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab") return;
      const controls = focusableIn(element);
      const active = document.activeElement;
      // Focus can have left the dialog without a key (a control that turned disabled drops it
      // onto the page body); the next Tab brings it back in.
      if (controls.length === 0 || !(active instanceof Node) || !element.contains(active)) {
        event.preventDefault();
        focusStart(element);
        return;
      }
      const first = controls[0];
      const last = controls[controls.length - 1];
      if (event.shiftKey && (active === first || active === element)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      if (opener?.isConnected) opener.focus();
    };
  }, [panel]);
}
