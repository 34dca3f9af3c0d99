import { AppIcon } from "./AppIcon";

type WelcomeViewProps = {
  loading: boolean;
  error: string | null;
  onNewAudit: () => void;
  onOpenNav: () => void;
};

const CARDS = [
  ["Audit history", "Track health and reopen prior reports."],
  ["Action plans", "Evidence-backed fixes, ordered by severity."],
  ["Link intelligence", "Inspect link structure and verify sources."],
] as const;

export function WelcomeView({ loading, error, onNewAudit, onOpenNav }: WelcomeViewProps) {
  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto flex min-h-full max-w-2xl flex-col items-center justify-center px-6 py-10 text-center">
        <AppIcon className="h-16 w-16 rounded-2xl shadow-lg shadow-brand-950" />
        <p className="mt-5 text-[11px] font-semibold uppercase tracking-widest text-brand-400">Zelqor</p>
        <h2 className="mt-2 text-2xl font-bold text-neutral-100 sm:text-3xl">One workspace for search health</h2>
        <p className="mt-3 text-sm text-neutral-400">
          Build a site portfolio, preserve audit history, prioritize SEO, AEO, generative visibility, and
          optional local improvements, and monitor authority from one private, secure workspace.
        </p>
        {error !== null ? (
          <p className="mt-6 rounded-lg border border-red-500/30 bg-red-950 px-3 py-2 text-sm text-red-300">
            {error}
          </p>
        ) : (
          <div className="mt-6 flex flex-wrap justify-center gap-2">
            <button
              type="button"
              onClick={onNewAudit}
              disabled={loading}
              className="rounded-xl bg-brand-600 px-4 py-2.5 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-60"
            >
              {loading ? "Loading workspace…" : "Audit your first site"}
            </button>
            <button
              type="button"
              onClick={onOpenNav}
              className="rounded-xl border border-surface-500 px-4 py-2.5 text-sm text-neutral-300 hover:bg-surface-700 lg:hidden"
            >
              Browse sites
            </button>
          </div>
        )}
        <div className="mt-8 grid w-full gap-3 sm:grid-cols-3">
          {CARDS.map(([title, text]) => (
            <div key={title} className="rounded-xl border border-surface-600 bg-surface-800 p-4 text-left">
              <h3 className="text-sm font-semibold text-neutral-200">{title}</h3>
              <p className="mt-1 text-xs text-neutral-500">{text}</p>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
