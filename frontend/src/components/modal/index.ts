export { ModalBackdrop } from "./ModalBackdrop";
export { ModalPanel } from "./ModalPanel";
export { ModalBody, ModalFooter, ModalHeader } from "./ModalSections";
export { ModalTitleBar } from "./ModalTitleBar";
