type ModalTitleBarProps = {
  titleId: string;
  eyebrow: string;
  title: string;
  description: string;
  onClose: () => void;
  closeDisabled?: boolean;
};

// The top of a dialog's header: a small upper-case line, the title the panel is labelled by, one
// line of description and the "×" close button.
export function ModalTitleBar({
  titleId,
  eyebrow,
  title,
  description,
  onClose,
  closeDisabled = false,
}: ModalTitleBarProps) {
  return (
    <div className="flex items-start gap-3">
      <div className="min-w-0 flex-1">
        <p className="text-[10px] font-semibold uppercase tracking-wider text-brand-400">{eyebrow}</p>
        <h2 id={titleId} className="mt-1 text-lg font-semibold text-neutral-100">
          {title}
        </h2>
        <p className="mt-1 text-xs text-neutral-500">{description}</p>
      </div>
      <button
        type="button"
        aria-label="Close"
        onClick={onClose}
        disabled={closeDisabled}
        className="rounded-lg px-2 text-xl leading-none text-neutral-500 hover:text-neutral-200 disabled:opacity-50"
      >
        ×
      </button>
    </div>
  );
}
