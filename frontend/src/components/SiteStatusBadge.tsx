import { isTerminalStatus } from "../api/status";
import type { RunStatus } from "../api/types";
import { TONE_BADGE, type Tone } from "../lib/tones";

function siteStatus(status: RunStatus): { label: string; tone: Tone } {
  if (!isTerminalStatus(status)) return { label: "Audit running", tone: "accent" };
  if (typeof status === "object") return { label: "Needs attention", tone: "red" };
  return { label: "Ready", tone: "green" };
}

export function SiteStatusBadge({ status }: { status: RunStatus | null }) {
  if (status === null) return null;
  const { label, tone } = siteStatus(status);
  return (
    <span className={`rounded-full border px-2 py-0.5 text-[10px] font-semibold uppercase tracking-wide ${TONE_BADGE[tone]}`}>
      {label}
    </span>
  );
}
