import type { AuthSessionView } from "../api/types";

type AccountPanelProps = {
  session: AuthSessionView;
  busy: boolean;
  status: string | null;
  error: string | null;
  onSignIn: () => void;
  onSignOut: () => void;
};

export function AccountPanel({ session, busy, status, error, onSignIn, onSignOut }: AccountPanelProps) {
  return (
    <section aria-label="Account" className="mx-3 rounded-xl border border-surface-600 bg-surface-900/60 p-3">
      <h2 className="text-[10px] font-semibold uppercase tracking-wider text-neutral-500">Account</h2>
      {session.authenticated ? (
        <div className="mt-2 flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate text-sm text-neutral-200">
            {session.email ?? "Signed in"}
          </span>
          <button
            type="button"
            onClick={onSignOut}
            disabled={busy}
            className="shrink-0 rounded-lg border border-surface-500 px-2.5 py-1 text-xs text-neutral-300 transition-colors duration-150 hover:bg-surface-700 disabled:opacity-50"
          >
            Sign out
          </button>
        </div>
      ) : (
        <div className="mt-2 flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate text-sm text-neutral-400">Anonymous mode</span>
          <button
            type="button"
            onClick={onSignIn}
            disabled={busy || !session.configured}
            className="shrink-0 rounded-lg bg-brand-600 px-2.5 py-1 text-xs font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-50"
          >
            {busy ? "Opening sign in…" : "Sign in"}
          </button>
        </div>
      )}
      {error !== null ? (
        <p className="mt-2 rounded-lg border border-red-500/30 bg-red-950 px-2 py-1.5 text-xs text-red-300">
          {error}
        </p>
      ) : (
        status !== null && (
          <p
            aria-live="polite"
            className="mt-2 rounded-lg border border-brand-500/30 bg-brand-950 px-2 py-1.5 text-xs text-brand-400"
          >
            {status}
          </p>
        )
      )}
      {!session.configured && (
        <p className="mt-2 text-[11px] text-neutral-500">Authentication is not configured in this build yet.</p>
      )}
    </section>
  );
}
