import { readableErrorText } from "../../api/errors";

export const auditStartErrorText = (failure: unknown): string =>
  readableErrorText(failure, "The audit could not be started.");
