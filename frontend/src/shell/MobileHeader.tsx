import type { SiteSummary } from "../api/types";

type MobileHeaderProps = { site: SiteSummary | null; onOpenNav: () => void };

export function MobileHeader({ site, onOpenNav }: MobileHeaderProps) {
  return (
    <header className="safe-top flex items-center gap-3 border-b border-surface-600 bg-surface-800/80 px-3 pb-2 backdrop-blur-[8px] lg:hidden">
      <button
        type="button"
        aria-label="Open navigation"
        onClick={onOpenNav}
        className="mt-2 rounded-lg px-2 py-1 text-lg text-neutral-300 hover:bg-surface-700"
      >
        ☰
      </button>
      <div className="mt-2 min-w-0">
        <p className="truncate text-sm font-semibold text-neutral-100">{site?.hostname ?? "Zelqor"}</p>
        <p className="truncate text-[11px] text-neutral-500">{site?.root_url ?? "Search visibility workspace"}</p>
      </div>
    </header>
  );
}
