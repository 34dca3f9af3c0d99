import { useGovernorState } from "../hooks/useGovernorState";
import { GovernorBadge } from "./GovernorBadge";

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
