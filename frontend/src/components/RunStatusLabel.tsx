import type { RunStatus } from "../api/types";
import { runStatusStyle } from "../lib/runStatusStyle";
import { TONE_TEXT } from "../lib/tones";

export function RunStatusLabel({ status }: { status: RunStatus }) {
  const { label, tone } = runStatusStyle(status);
  return <span className={`text-xs font-medium ${TONE_TEXT[tone]}`}>{label}</span>;
}
