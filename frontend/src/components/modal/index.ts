export { ModalBackdrop } from "./ModalBackdrop";
export { ModalPanel } from "./ModalPanel";
export { ModalBody, ModalFooter, ModalHeader } from "./ModalSections";
