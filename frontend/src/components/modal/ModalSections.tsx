import type { ReactNode } from "react";

type SectionProps = { children: ReactNode };

export function ModalHeader({ children }: SectionProps) {
  return <div className="shrink-0 border-b border-surface-600 px-5 py-4">{children}</div>;
}

export function ModalBody({ children }: SectionProps) {
  return (
    <div data-testid="modal-body" className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
      {children}
    </div>
  );
}

export function ModalFooter({ children }: SectionProps) {
  return (
    <div className="safe-bottom flex shrink-0 flex-wrap justify-end gap-2 border-t border-surface-600 px-5 pt-3">
      {children}
    </div>
  );
}
