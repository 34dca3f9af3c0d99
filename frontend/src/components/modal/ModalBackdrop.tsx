import type { MouseEvent, ReactNode } from "react";

type ModalBackdropProps = {
  onClose: () => void;
  closeDisabled?: boolean;
  children: ReactNode;
};

// Covers the window above everything else. Only a mouse-down that starts on the backdrop itself
// closes: a press inside the panel that is released outside it does not.
export function ModalBackdrop({ onClose, closeDisabled = false, children }: ModalBackdropProps) {
  const handleMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && !closeDisabled) onClose();
  };
  return (
    <div
      data-testid="modal-backdrop"
      className="fixed inset-0 z-50 flex overflow-y-auto bg-black/70 backdrop-blur-[4px] sm:p-6"
      onMouseDown={handleMouseDown}
    >
      {children}
    </div>
  );
}
