import type { GovernorState } from "../api/types";
import { useGovernorState } from "../hooks/useGovernorState";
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

export function StatusBar() {
  const state = useGovernorState();
  return (
    <footer className="safe-bottom flex shrink-0 items-center gap-3 border-t border-surface-600 bg-surface-800 px-4 pt-2 text-[11px]">
      <GovernorBadge state={state} />
      {state && (
        <span className="hidden tabular-nums text-neutral-500 sm:inline">
          {state.inference_threads} threads · {state.crawl_concurrency} crawl workers
        </span>
      )}
      <span className="ml-auto font-semibold text-neutral-600">Zelqor</span>
    </footer>
  );
}
