import { isBlank } from "../../lib/text";

export function auditStartErrorText(failure: unknown): string {
  if (typeof failure === "string" && !isBlank(failure)) return failure;
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = String(failure.message);
    if (!isBlank(message)) return message;
  }
  return "The audit could not be started.";
}
