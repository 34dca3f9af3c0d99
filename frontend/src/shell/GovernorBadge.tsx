import type { GovernorState } from "../api/types";
import { TONE_DOT, TONE_TEXT, type Tone } from "../lib/tones";

function governorBadge(state: GovernorState | null): { text: string; tone: Tone } {
  if (state === null) return { text: "Governor unavailable", tone: "grey" };
  if (state.status === "FullSpeed") return { text: "Full speed", tone: "green" };
  if (state.status === "Yielding") return { text: "Yielding to other apps", tone: "amber" };
  return { text: "Paused — low memory", tone: "red" };
}

export function GovernorBadge({ state }: { state: GovernorState | null }) {
  const { text, tone } = governorBadge(state);
  const tooltip = state ? `Mode: ${state.mode} · ${state.inference_threads} inference threads` : undefined;
  return (
    <span title={tooltip} className={`inline-flex items-center gap-1.5 ${TONE_TEXT[tone]}`}>
      <span aria-hidden="true" className={`h-1.5 w-1.5 rounded-full ${TONE_DOT[tone]}`} />
      <span data-testid="governor">{text}</span>
    </span>
  );
}
