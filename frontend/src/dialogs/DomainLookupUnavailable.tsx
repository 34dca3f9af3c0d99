import { ModalBackdrop, ModalBody, ModalFooter, ModalHeader, ModalPanel } from "../components/modal";
import { useEscapeKey } from "../hooks/useEscapeKey";

const TITLE_ID = "domain-lookup-title";

// Opened from the sidebar's "Domain lookup" until the lookup dialog itself is part of the build.
export function DomainLookupUnavailable({ onClose }: { onClose: () => void }) {
  useEscapeKey(onClose);
  return (
    <ModalBackdrop onClose={onClose}>
      <ModalPanel titleId={TITLE_ID}>
        <ModalHeader>
          <h2 id={TITLE_ID} className="text-lg font-semibold text-neutral-100">
            Domain lookup
          </h2>
        </ModalHeader>
        <ModalBody>
          <p className="text-sm text-neutral-400">Domain lookup is not available yet.</p>
        </ModalBody>
        <ModalFooter>
          <button
            type="button"
            onClick={onClose}
            className="rounded-xl border border-surface-500 px-4 py-2 text-sm text-neutral-300 hover:bg-surface-700"
          >
            Close
          </button>
        </ModalFooter>
      </ModalPanel>
    </ModalBackdrop>
  );
}
