import { useMemo, useRef, useState } from "react";
import type { Finding, RunSummary } from "../../api/types";
import { ModalBackdrop, ModalBody, ModalFooter, ModalHeader, ModalPanel } from "../../components/modal";
import { useEscapeKey } from "../../hooks/useEscapeKey";
import { useAfterFirstPaint } from "../../hooks/useAfterFirstPaint";
import { useFlagTimeout } from "../../hooks/useFlagTimeout";
import { copyText } from "../../lib/clipboard";
import { CATEGORY_OPTIONS, EFFORT_OPTIONS, SEVERITY_OPTIONS } from "../../playbook/filterOptions";
import { selectActions } from "../../playbook/playbook";
import type { ActionFilters } from "../../playbook/types";
import { copyErrorText, DEFAULT_SECTIONS, renderActionPlan, SECTION_OPTIONS, type PlanSections } from "./actionPlan";
import { FilterSelect } from "../../components/FilterSelect";

type ActionExportDialogProps = {
  run: RunSummary;
  findings: readonly Finding[];
  initialFilters: ActionFilters;
  onClose: () => void;
};

const TITLE_ID = "action-export-title";
const COPIED_MS = 2000;

export function ActionExportDialog({ run, findings, initialFilters, onClose }: ActionExportDialogProps) {
  const [filters, setFilters] = useState<ActionFilters>(initialFilters);
  const [format, setFormat] = useState<PlanSections>(DEFAULT_SECTIONS);
  const [header, setHeader] = useState("");
  const [copied, setCopied] = useFlagTimeout(COPIED_MS);
  const [copyError, setCopyError] = useState<string | null>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);
  useEscapeKey(onClose);

  // The selection changes only with the findings or the filters; the text is rebuilt from it on
  // every change of a switch or a keystroke in the header.
  const actions = useMemo(() => selectActions(findings, filters), [findings, filters]);
  // A run of a thousand pages gives megabytes of text, which take seconds to build and lay out:
  // the dialog is painted first, empty and read-only, and the text follows.
  const painted = useAfterFirstPaint();
  // A fresh object per change of the inputs, so that a change which happens to give the same text
  // still counts as a rebuild.
  const generated = useMemo(
    () => (painted ? { text: renderActionPlan({ run, actions, filters, format, header }) } : null),
    [painted, run, actions, filters, format, header],
  );
  const [text, setText] = useState(generated?.text ?? "");

  // A rebuild replaces hand edits and forgets an earlier copy.
  const rebuild = () => {
    if (generated === null) return;
    setText(generated.text);
    setCopied(false);
    setCopyError(null);
  };
  // Any change of the inputs rebuilds at once, in the same render.
  const [builtFrom, setBuiltFrom] = useState(generated);
  if (builtFrom !== generated) {
    setBuiltFrom(generated);
    rebuild();
  }

  const copyAll = async () => {
    setCopyError(null);
    try {
      await copyText(text);
      setCopied(true);
    } catch (failure) {
      setCopied(false);
      setCopyError(copyErrorText(failure));
    }
  };

  const selectAll = () => {
    textArea.current?.focus();
    textArea.current?.select();
  };

  const count = actions.length;

  return (
    <ModalBackdrop onClose={onClose}>
      <ModalPanel titleId={TITLE_ID} maxWidth="72rem" maxHeight="min(92vh, 900px)">
        <ModalHeader>
          <div className="flex items-start gap-3">
            <div className="min-w-0 flex-1">
              <p className="text-[10px] font-semibold uppercase tracking-wider text-brand-400">Action export</p>
              <h2 id={TITLE_ID} className="mt-1 text-lg font-semibold text-neutral-100">
                Prepare instructions for an agent
              </h2>
              <p className="mt-1 text-xs text-neutral-500">Filter and format the full action list, then tweak and copy it.</p>
            </div>
            <button
              type="button"
              aria-label="Close"
              onClick={onClose}
              className="rounded-lg px-2 text-xl leading-none text-neutral-500 hover:text-neutral-200"
            >
              ×
            </button>
          </div>
        </ModalHeader>

        <ModalBody>
          <div className="flex min-h-full flex-col gap-3">
            <input
              type="text"
              aria-label="Optional header"
              value={header}
              onChange={(event) => setHeader(event.target.value)}
              placeholder="Optional header for the agent (e.g. repository, branch, or focus)"
              className="w-full rounded-lg border border-surface-600 bg-surface-900 px-3 py-2 text-sm text-neutral-100 outline-none placeholder:text-neutral-600 focus:border-brand-500"
            />
            <div className="flex flex-wrap items-center gap-2 text-xs">
              <span className="font-medium text-neutral-400">Filter</span>
              <FilterSelect
                label="Filter by category"
                value={filters.category}
                options={CATEGORY_OPTIONS}
                onChange={(category) => setFilters((current) => ({ ...current, category }))}
              />
              <FilterSelect
                label="Filter by severity"
                value={filters.severity}
                options={SEVERITY_OPTIONS}
                onChange={(severity) => setFilters((current) => ({ ...current, severity }))}
              />
              <FilterSelect
                label="Filter by effort"
                value={filters.effort}
                options={EFFORT_OPTIONS}
                onChange={(effort) => setFilters((current) => ({ ...current, effort }))}
              />
              <span data-testid="export-action-count" className="ml-auto text-neutral-500 tabular-nums">
                {count} {count === 1 ? "action" : "actions"} selected
              </span>
            </div>
            <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs">
              <span className="font-medium text-neutral-400">Format</span>
              {SECTION_OPTIONS.map(({ key, label }) => (
                <label key={key} className="inline-flex items-center gap-1.5 text-neutral-300">
                  <input
                    type="checkbox"
                    checked={format[key]}
                    onChange={(event) => setFormat((current) => ({ ...current, [key]: event.target.checked }))}
                    className="accent-brand-500"
                  />
                  {label}
                </label>
              ))}
            </div>
            {copyError !== null && (
              <p role="alert" className="rounded-lg border border-red-500/30 bg-red-950 px-3 py-2 text-xs text-red-300">
                {copyError}
              </p>
            )}
            <textarea
              // A new text area for the built text: the browser takes megabytes of text far quicker
              // as a new element's value than as a change to a shown one.
              key={generated === null ? "pending" : "built"}
              ref={textArea}
              aria-label="Editable agent instructions"
              aria-busy={generated === null}
              readOnly={generated === null}
              spellCheck
              value={text}
              onChange={(event) => {
                setText(event.target.value);
                setCopied(false);
              }}
              className="min-h-[max(18rem,50vh)] w-full flex-1 resize-y rounded-lg border border-surface-600 bg-surface-900 p-3 font-mono text-xs leading-relaxed text-neutral-200 outline-none focus:border-brand-500"
            />
          </div>
        </ModalBody>

        <ModalFooter>
          <span className="mr-auto self-center text-xs text-neutral-500 tabular-nums">
            {text.length.toLocaleString()} characters
          </span>
          <button
            type="button"
            onClick={rebuild}
            disabled={generated === null}
            className="rounded-xl border border-surface-500 px-4 py-2 text-sm text-neutral-300 hover:bg-surface-700 disabled:opacity-50"
          >
            Reset
          </button>
          <button
            type="button"
            onClick={selectAll}
            disabled={text === ""}
            className="rounded-xl border border-surface-500 px-4 py-2 text-sm text-neutral-300 hover:bg-surface-700 disabled:opacity-50"
          >
            Select all
          </button>
          <button
            type="button"
            onClick={() => void copyAll()}
            disabled={text === ""}
            className="rounded-xl bg-brand-600 px-4 py-2 text-sm font-semibold text-white transition-colors duration-150 hover:bg-brand-500 disabled:opacity-50"
          >
            {copied ? "Copied" : "Copy all"}
          </button>
        </ModalFooter>
      </ModalPanel>
    </ModalBackdrop>
  );
}
