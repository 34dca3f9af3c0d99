import { useRef, type ReactNode } from "react";
import { useDialogFocus } from "./useDialogFocus";

type ModalPanelProps = {
  titleId: string;
  maxWidth?: string;
  maxHeight?: string;
  children: ReactNode;
};

// A column of header, scrolling body and footer; at the bottom edge on narrow screens, centred
// from 640 px (the auto margins keep a tall panel scrollable inside the backdrop). It keeps the
// keyboard inside while it is open; a dialog marks the field to start in with `data-autofocus`.
export function ModalPanel({
  titleId,
  maxWidth = "32rem",
  maxHeight = "min(92vh, 920px)",
  children,
}: ModalPanelProps) {
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel);
  return (
    <div
      ref={panel}
      role="dialog"
      tabIndex={-1}
      aria-modal="true"
      aria-labelledby={titleId}
      style={{ maxWidth, maxHeight }}
      className="mt-auto flex w-full flex-col overflow-hidden outline-none rounded-t-2xl border border-surface-600 bg-surface-800 shadow-2xl shadow-black/50 sm:m-auto sm:rounded-2xl"
    >
      {children}
    </div>
  );
}
