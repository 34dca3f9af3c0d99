import { useState, type FormEvent } from "react";
import type { Backlink } from "../api/types";
import { isBlank } from "../lib/text";
import { BacklinkRow } from "./BacklinkRow";

type BacklinkVerifierProps = {
  hostname: string;
  backlinks: Backlink[];
  loading: boolean;
  checking: boolean;
  error: string | null;
  checkBacklink: (sourceText: string) => Promise<boolean>;
};

export function BacklinkVerifier({ hostname, backlinks, loading, checking, error, checkBacklink }: BacklinkVerifierProps) {
  const [source, setSource] = useState("");

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (isBlank(source)) return;
    // A refused check keeps the text for correction.
    if (await checkBacklink(source)) setSource("");
  };

  return (
    <section aria-label="Known backlink verifier" className="rounded-xl border border-surface-600 bg-surface-800">
      <div className="border-b border-surface-600 p-4">
        <h3 className="text-sm font-semibold text-neutral-100">Known backlink verifier</h3>
        <p className="mt-1 text-xs text-neutral-500">
          Enter a referring page. Zelqor checks whether it currently links to {hostname}, captures anchor text, and
          records follow status.
        </p>
        <form onSubmit={submit} className="mt-3 flex flex-col gap-2 sm:flex-row">
          <input
            type="text"
            inputMode="url"
            aria-label="Referring page URL"
            placeholder="https://news.example.org/articles/best-local-bakeries"
            value={source}
            disabled={checking}
            onChange={(event) => setSource(event.target.value)}
            className="min-w-0 flex-1 rounded-xl border border-surface-500 bg-surface-700 px-3 py-2 text-sm text-neutral-100 placeholder:text-neutral-600 disabled:opacity-60"
          />
          <button
            type="submit"
            disabled={checking || isBlank(source)}
            className="rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-60"
          >
            {checking ? "Checking…" : "Check source"}
          </button>
        </form>
        {error !== null && (
          <p role="alert" className="mt-2 text-xs text-red-400">
            {error}
          </p>
        )}
      </div>
      <BacklinkList backlinks={backlinks} loading={loading} />
    </section>
  );
}

function BacklinkList({ backlinks, loading }: { backlinks: Backlink[]; loading: boolean }) {
  if (backlinks.length === 0) {
    if (loading) return <p className="px-4 py-6 text-center text-sm text-neutral-500">Loading link data…</p>;
    return (
      <div className="px-4 py-6 text-center">
        <p className="text-sm text-neutral-300">No backlink sources checked</p>
        <p className="mt-1 text-xs text-neutral-500">Add a known referring page to create a monitored backlink record.</p>
      </div>
    );
  }
  return (
    <ul aria-label="Backlinks" className="divide-y divide-surface-600">
      {backlinks.map((backlink) => (
        <BacklinkRow key={backlink.id} backlink={backlink} />
      ))}
    </ul>
  );
}
