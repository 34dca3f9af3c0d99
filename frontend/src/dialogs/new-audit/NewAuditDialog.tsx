import { useState, type FormEvent } from "react";
import { ApiClient } from "../../api/client";
import type { RunSummary } from "../../api/types";
import { ModalBackdrop, ModalBody, ModalFooter, ModalHeader, ModalPanel, ModalTitleBar } from "../../components/modal";
import { useEscapeKey } from "../../hooks/useEscapeKey";
import {
  auditModeFor,
  budgetLabel,
  DEFAULT_PAGE_BUDGET,
  PAGE_BUDGETS,
  type AuditScope,
  type PageBudget,
} from "./auditMode";
import { auditStartErrorText } from "./auditStartErrorText";
import { normalizeAuditUrl } from "./normalizeAuditUrl";
import { ScopeChoice } from "./ScopeChoice";

type NewAuditDialogProps = {
  initialUrl?: string;
  onClose: () => void;
  onCreated: (run: RunSummary) => void;
};

const TITLE_ID = "new-audit-title";

export function NewAuditDialog({ initialUrl = "", onClose, onCreated }: NewAuditDialogProps) {
  const [urlText, setUrlText] = useState(initialUrl);
  const [scope, setScope] = useState<AuditScope>("site");
  const [budget, setBudget] = useState<PageBudget>(DEFAULT_PAGE_BUDGET);
  const [localApplicable, setLocalApplicable] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const close = () => {
    if (!busy) onClose();
  };
  useEscapeKey(close);

  const startAudit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const url = normalizeAuditUrl(urlText);
    if (url === null) {
      setError("Enter a valid HTTP or HTTPS website URL.");
      return;
    }
    setBusy(true);
    try {
      const runId = await ApiClient.audit.start(url, auditModeFor(scope, budget), localApplicable);
      onCreated(await ApiClient.audit.getRun(runId));
    } catch (failure) {
      setError(auditStartErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const submitText = busy ? "Starting audit…" : scope === "site" ? "Run site audit" : "Run page audit";

  return (
    <ModalBackdrop onClose={onClose} closeDisabled={busy}>
      <ModalPanel titleId={TITLE_ID} maxHeight="min(92vh, 720px)">
        <form onSubmit={startAudit} noValidate className="flex min-h-0 flex-1 flex-col">
          <ModalHeader>
            <ModalTitleBar
              titleId={TITLE_ID}
              eyebrow="New audit"
              title="Add or re-audit a site"
              description="Existing sites keep their full history. New domains are added to the workspace."
              onClose={close}
              closeDisabled={busy}
            />
          </ModalHeader>

          <ModalBody>
            <div className="space-y-4">
              <label className="block">
                <span className="text-xs font-medium text-neutral-300">Website URL</span>
                <input
                  type="text"
                  inputMode="url"
                  autoComplete="url"
                  data-autofocus
                  value={urlText}
                  onChange={(event) => {
                    setUrlText(event.target.value);
                    // An emptied field starts over: the error was about what it held.
                    if (event.target.value === "") setError(null);
                  }}
                  placeholder="https://www.example.com"
                  disabled={busy}
                  className="mt-1.5 w-full rounded-lg border border-surface-600 bg-surface-900 px-3 py-2 text-sm text-neutral-100 outline-none placeholder:text-neutral-600 focus:border-brand-500 focus:ring-1 focus:ring-brand-500 disabled:opacity-60"
                />
              </label>

              <ScopeChoice scope={scope} disabled={busy} onChange={setScope} />

              {scope === "site" && (
                <label className="block">
                  <span className="text-xs font-medium text-neutral-300">Page budget</span>
                  <span className="mt-0.5 block text-[11px] text-neutral-500">
                    Robots-aware and rate-limited. Larger budgets can take significantly longer.
                  </span>
                  <select
                    value={budget}
                    disabled={busy}
                    onChange={(event) => setBudget(Number(event.target.value) as PageBudget)}
                    className="mt-1.5 w-full rounded-lg border border-surface-600 bg-surface-900 px-3 py-2 text-sm text-neutral-100 outline-none focus:border-brand-500 disabled:opacity-60"
                  >
                    {PAGE_BUDGETS.map((value) => (
                      <option key={value} value={value}>
                        {budgetLabel(value)}
                      </option>
                    ))}
                  </select>
                </label>
              )}

              <label className="flex items-start gap-3 rounded-xl border border-surface-600 p-3">
                <input
                  type="checkbox"
                  checked={localApplicable}
                  disabled={busy}
                  onChange={(event) => setLocalApplicable(event.target.checked)}
                  className="mt-0.5 accent-brand-500"
                />
                <span>
                  <span className="block text-sm font-medium text-neutral-200">Local business visibility</span>
                  <span className="block text-xs text-neutral-500">
                    Include location, service-area, profile, and business identity scoring.
                  </span>
                </span>
              </label>

              <p className="flex gap-2 rounded-xl border border-amber-500/30 bg-amber-950 px-3 py-2 text-xs text-amber-200">
                <span aria-hidden="true" className="font-black text-amber-400">
                  !
                </span>
                <span>
                  Native audits inspect delivered source HTML; pages that likely require JavaScript rendering are
                  flagged for browser and URL Inspection verification.
                </span>
              </p>
            </div>
          </ModalBody>

          {/* Outside the scrolling body, so that the footer never hides it; a long text (an
              address echoed back) wraps anywhere and scrolls within its own box. */}
          {error !== null && (
            <div className="shrink-0 px-5 pb-3">
              <p
                role="alert"
                className="max-h-28 overflow-y-auto break-words rounded-lg border border-red-500/30 bg-red-950 px-3 py-2 text-sm text-red-300 [overflow-wrap:anywhere]"
              >
                {error}
              </p>
            </div>
          )}

          <ModalFooter>
            <button
              type="button"
              onClick={close}
              disabled={busy}
              className="rounded-xl border border-surface-500 px-4 py-2 text-sm text-neutral-300 hover:bg-surface-700 disabled:opacity-50"
            >
              Cancel
            </button>
            <button
              type="submit"
              disabled={busy || urlText.trim() === ""}
              className="rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-50"
            >
              {submitText}
            </button>
          </ModalFooter>
        </form>
      </ModalPanel>
    </ModalBackdrop>
  );
}
