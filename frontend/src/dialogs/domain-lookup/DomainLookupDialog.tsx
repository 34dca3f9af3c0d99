import { useEffect, useRef, useState, type FormEvent } from "react";
import { ApiClient } from "../../api/client";
import type { DomainLookupOptions, DomainLookupResult } from "../../api/types";
import { ModalBackdrop, ModalBody, ModalHeader, ModalPanel, ModalTitleBar } from "../../components/modal";
import { useEscapeKey } from "../../hooks/useEscapeKey";
import { copyText } from "../../lib/clipboard";
import { isBlank } from "../../lib/text";
import { TONE_BADGE } from "../../lib/tones";
import {
  buildLookupSummary,
  CLAIM_STATUS_LABELS,
  CLAIM_STATUS_STYLES,
  composeDomain,
  CUSTOM_EXTENSION,
  DETAIL_LEVELS,
  DOMAIN_EXTENSIONS,
  filterExtensionInput,
  filterNameInput,
  isStaleResult,
  lookupErrorText,
  lookupOptionsFor,
  parseDomainInput,
  summaryCopyErrorText,
  toggleDetailLevel,
  type DetailLevelId,
} from "./domainLookup";
import { DnsPanel, HttpPanel, RegistryPanel, SignalsPanel } from "./LookupPanels";

type DomainLookupDialogProps = {
  initialDomain?: string;
  onClose: () => void;
};

const TITLE_ID = "domain-lookup-title";
const COPIED_MS = 2000;

const isListedExtension = (extension: string) => (DOMAIN_EXTENSIONS as readonly string[]).includes(extension);

const FIELD =
  "rounded-lg border border-surface-600 bg-surface-900 px-3 py-2 text-sm text-neutral-100 outline-none placeholder:text-neutral-600 focus:border-brand-500 focus:ring-1 focus:ring-brand-500 disabled:opacity-60";

export function DomainLookupDialog({ initialDomain = "", onClose }: DomainLookupDialogProps) {
  const [initial] = useState(() => parseDomainInput(initialDomain));
  const [name, setName] = useState(initial.label);
  const [extension, setExtension] = useState(isListedExtension(initial.extension) ? initial.extension : CUSTOM_EXTENSION);
  const [customExtension, setCustomExtension] = useState(isListedExtension(initial.extension) ? "" : initial.extension);
  const [levels, setLevels] = useState<DetailLevelId[]>(["signals"]);
  const [result, setResult] = useState<DomainLookupResult | null>(null);
  const [optionsUsed, setOptionsUsed] = useState<DomainLookupOptions | null>(null);
  const [summaryText, setSummaryText] = useState("");
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const close = () => {
    if (!busy) onClose();
  };
  useEscapeKey(close);

  const domain = composeDomain(name, extension === CUSTOM_EXTENSION ? customExtension : extension);

  const toggleLevel = (id: DetailLevelId) => {
    const next = toggleDetailLevel(levels, id);
    setLevels(next);
    // The summary follows the selection and replaces any edit.
    if (result !== null) setSummaryText(buildLookupSummary(result, next));
  };

  const inspect = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setResult(null);
    setCopied(false);
    if (domain === "") {
      setError("Enter a name and extension to inspect.");
      return;
    }
    setBusy(true);
    const options = lookupOptionsFor(levels);
    try {
      const reply = await ApiClient.domain.lookup(domain, options);
      setResult(reply);
      setOptionsUsed(options);
      setSummaryText(buildLookupSummary(reply, levels));
    } catch (failure) {
      setError(lookupErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const copySummary = async () => {
    if (isBlank(summaryText)) return;
    setError(null);
    try {
      await copyText(summaryText);
      setCopied(true);
      if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch (failure) {
      setCopied(false);
      setError(summaryCopyErrorText(failure));
    }
  };

  const stale = result !== null && isStaleResult(optionsUsed, levels);
  const statusTone = result ? TONE_BADGE[CLAIM_STATUS_STYLES[result.claim_status]] : "";

  return (
    <ModalBackdrop onClose={onClose} closeDisabled={busy}>
      <ModalPanel titleId={TITLE_ID} maxWidth="64rem">
        <ModalHeader>
          <ModalTitleBar
            titleId={TITLE_ID}
            eyebrow="Zelqor domain lookup"
            title="Check a domain name"
            description="Registry, DNS, and web signals in one view. Choose how much detail to load."
            onClose={close}
            closeDisabled={busy}
          />
        </ModalHeader>

        <form onSubmit={inspect} noValidate className="shrink-0 space-y-3 border-b border-surface-600 px-5 py-4">
          <div className="flex flex-wrap items-end gap-2">
            <label className="w-full min-w-0 sm:w-auto sm:flex-1">
              <span className="text-xs font-medium text-neutral-300">Name</span>
              <input
                type="text"
                data-autofocus
                autoComplete="off"
                spellCheck={false}
                value={name}
                placeholder="your-name"
                disabled={busy}
                onChange={(event) => setName(filterNameInput(event.target.value))}
                className={`mt-1.5 w-full ${FIELD}`}
              />
            </label>
            <span aria-hidden="true" className="pb-2 text-lg text-neutral-500">
              .
            </span>
            <select
              aria-label="Top-level domain"
              value={extension}
              disabled={busy}
              onChange={(event) => setExtension(event.target.value)}
              className={FIELD}
            >
              {DOMAIN_EXTENSIONS.map((value) => (
                <option key={value} value={value}>
                  {value}
                </option>
              ))}
              <option value={CUSTOM_EXTENSION}>other</option>
            </select>
            {extension === CUSTOM_EXTENSION && (
              <input
                type="text"
                aria-label="Custom extension"
                autoComplete="off"
                spellCheck={false}
                value={customExtension}
                placeholder="extension"
                disabled={busy}
                onChange={(event) => setCustomExtension(filterExtensionInput(event.target.value))}
                className={`w-32 ${FIELD}`}
              />
            )}
            <button
              type="submit"
              disabled={busy || domain === ""}
              className="rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-50"
            >
              {busy ? "Inspecting…" : "Inspect"}
            </button>
          </div>
          <p data-testid="composed-domain" className="font-mono text-sm text-neutral-400">
            {domain === "" ? "name.extension" : domain}
          </p>
          <div className="flex flex-wrap items-center gap-2 text-xs">
            <span className="font-medium text-neutral-400">Detail</span>
            <span className="rounded-full border border-surface-500 bg-surface-700 px-2.5 py-1 text-neutral-300">
              Status
            </span>
            {DETAIL_LEVELS.map((level) => {
              const selected = levels.includes(level.id);
              return (
                <button
                  key={level.id}
                  type="button"
                  role="checkbox"
                  aria-checked={selected}
                  aria-label={level.label}
                  disabled={busy}
                  onClick={() => toggleLevel(level.id)}
                  className={`flex items-center gap-1.5 rounded-full border px-2.5 py-1 transition-colors disabled:opacity-60 ${
                    selected
                      ? "border-brand-500/60 bg-brand-950 text-brand-400"
                      : "border-surface-500 text-neutral-400 hover:bg-surface-700"
                  }`}
                >
                  <span
                    aria-hidden="true"
                    className={`flex h-3.5 w-3.5 items-center justify-center rounded-sm border text-[10px] leading-none ${
                      selected ? "border-brand-500 bg-brand-600 text-white" : "border-surface-500"
                    }`}
                  >
                    {selected ? "✓" : ""}
                  </span>
                  <span>{level.label}</span>
                  <span className="hidden text-neutral-500 sm:inline">{level.hint}</span>
                </button>
              );
            })}
          </div>
        </form>

        <ModalBody>
          <div className="safe-bottom space-y-4">
            {error !== null && (
              <p role="alert" className="rounded-lg border border-red-500/30 bg-red-950 px-3 py-2 text-sm text-red-300">
                {error}
              </p>
            )}
            {result === null && error === null && !busy && (
              <div className="py-6 text-center">
                <p className="text-sm text-neutral-300">Enter a name and choose how much detail to load.</p>
                <p className="mt-1 text-xs text-neutral-500">
                  Start with Signals for a fast read. Add DNS or HTTP only when you need the full picture.
                </p>
              </div>
            )}
            {busy && (
              <div data-testid="lookup-loading" className="space-y-3">
                {[0, 1, 2].map((block) => (
                  <div key={block} className="h-16 animate-pulse rounded-xl bg-surface-700" />
                ))}
              </div>
            )}
            {result !== null && (
              <>
                <div data-testid="claim-banner" className={`rounded-xl border px-4 py-3 ${statusTone}`}>
                  <div className="flex flex-wrap items-center gap-3">
                    <span className="rounded-md border border-current px-2 py-0.5 text-[11px] font-bold tracking-wider">
                      {CLAIM_STATUS_LABELS[result.claim_status].toUpperCase()}
                    </span>
                    <span data-selectable className="font-mono text-sm">
                      {result.domain}
                    </span>
                  </div>
                  <p data-selectable className="mt-2 text-sm">
                    {result.claim_summary}
                  </p>
                </div>

                {result.warnings.length > 0 && (
                  <div className="rounded-xl border border-amber-500/30 bg-amber-950 px-4 py-3 text-sm text-amber-200">
                    <p className="text-xs font-semibold uppercase tracking-wider text-amber-400">Notes</p>
                    <ul className="mt-1 space-y-1" data-selectable>
                      {result.warnings.map((warning) => (
                        <li key={warning}>• {warning}</li>
                      ))}
                    </ul>
                  </div>
                )}

                {stale && (
                  <p className="rounded-lg border border-brand-500/30 bg-brand-950 px-3 py-2 text-xs text-brand-400">
                    More detail is selected than the last inspection loaded. Run Inspect again to fetch DNS or HTTP
                    data.
                  </p>
                )}

                <section aria-label="Summary" className="rounded-xl border border-surface-600 p-4">
                  <div className="flex items-start gap-3">
                    <div className="min-w-0 flex-1">
                      <h3 className="text-sm font-semibold text-neutral-200">Summary</h3>
                      <p className="text-xs text-neutral-500">Built from selected detail. Edit before copying.</p>
                    </div>
                    <button
                      type="button"
                      onClick={() => void copySummary()}
                      disabled={isBlank(summaryText)}
                      className="rounded-lg border border-surface-500 px-3 py-1.5 text-xs text-neutral-200 hover:bg-surface-700 disabled:opacity-50"
                    >
                      {copied ? "Copied" : "Copy"}
                    </button>
                  </div>
                  <textarea
                    aria-label="Summary text"
                    rows={8}
                    value={summaryText}
                    onChange={(event) => {
                      setSummaryText(event.target.value);
                      setCopied(false);
                    }}
                    className="mt-3 w-full resize-y rounded-lg border border-surface-600 bg-surface-900 px-3 py-2 font-mono text-xs text-neutral-200 outline-none focus:border-brand-500"
                  />
                </section>

                {levels.length > 0 && (
                  <div className="grid gap-4 lg:grid-cols-2">
                    <SignalsPanel signals={result.signals} />
                    {levels.includes("registry") && <RegistryPanel registration={result.registration} />}
                  </div>
                )}
                {(levels.includes("dns") || levels.includes("http")) && (
                  <div className="grid gap-4 lg:grid-cols-2">
                    {levels.includes("dns") && <DnsPanel records={result.dns_records} />}
                    {levels.includes("http") && <HttpPanel probes={result.http_probes} />}
                  </div>
                )}
              </>
            )}
          </div>
        </ModalBody>
      </ModalPanel>
    </ModalBackdrop>
  );
}
