import type { MouseEvent } from "react";
import { useState } from "react";
import type { Finding } from "../api/types";
import { useFlagTimeout } from "../hooks/useFlagTimeout";
import { copyText } from "../lib/clipboard";
import { categoryLabel } from "../lib/findingLabels";
import { playbookFor } from "../playbook/playbook";

const SNIPPET_COPIED_MS = 1500;

const SEVERITY_FRAME: Record<string, string> = {
  Critical: "border-l-red-500 bg-red-950/20",
  Warning: "border-l-amber-500 bg-amber-950/20",
  Info: "border-l-blue-500 bg-blue-950/20",
};
const SEVERITY_TEXT: Record<string, string> = {
  Critical: "text-red-400",
  Warning: "text-amber-400",
  Info: "text-blue-400",
};

function Heading({ children }: { children: string }) {
  return <h4 className="text-[11px] font-semibold uppercase tracking-wide text-neutral-500">{children}</h4>;
}

// One finding with what the playbook says to do about it. Everything that came from the audited
// site (title, URL, detail, evidence) is rendered as text.
export function FindingCard({ finding }: { finding: Finding }) {
  const [expanded, setExpanded] = useState(false);
  const [copied, setCopied] = useFlagTimeout(SNIPPET_COPIED_MS);
  const entry = playbookFor(finding);

  const toggle = () => {
    // Finishing a text selection inside the card is not a press.
    if (window.getSelection()?.toString()) return;
    setExpanded((open) => !open);
  };

  const copySnippet = async (event: MouseEvent) => {
    event.stopPropagation();
    try {
      await copyText(entry.snippet ?? "");
      setCopied(true);
    } catch {
      // A refused write leaves the button as it was.
    }
  };

  const frame = SEVERITY_FRAME[finding.severity] ?? "border-l-surface-500";
  return (
    <article
      data-testid="finding-card"
      onClick={toggle}
      className={`cursor-pointer rounded-xl border-l-2 bg-surface-800 px-4 py-3 ${frame}`}
    >
      {/* The header wraps wherever the card is narrow (below 640 px, or in the page scorecard's
          column): the URL moves under the other items and the tag under the title, and nothing
          is squeezed below its own width. */}
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs">
        <button
          type="button"
          aria-expanded={expanded}
          className="flex min-w-0 grow basis-full flex-wrap items-center gap-x-3 gap-y-1 text-left sm:basis-64"
        >
          <span className={`shrink-0 font-semibold uppercase ${SEVERITY_TEXT[finding.severity] ?? "text-neutral-400"}`}>
            {finding.severity}
          </span>
          <span className="shrink-0 text-neutral-400">{categoryLabel(finding.category)}</span>
          <span className="w-full min-w-0 break-words text-sm font-medium text-neutral-100 sm:w-auto sm:grow sm:basis-40 sm:truncate">
            {finding.title}
          </span>
          <span className="shrink-0 rounded-full border border-surface-600 px-2 py-0.5 text-[10px] text-neutral-400">
            {entry.impact} impact · {entry.effort.toLowerCase()} effort
          </span>
        </button>
        <span data-selectable title={finding.page_url} className="min-w-0 max-w-full truncate font-mono text-[11px] text-neutral-500 sm:max-w-[220px]">
          {finding.page_url}
        </span>
      </div>

      {expanded && (
        <div className="mt-3 space-y-3 border-t border-surface-600 pt-3 text-sm text-neutral-300">
          <section>
            <Heading>Why it matters</Heading>
            <p className="mt-1 break-words">{finding.detail}</p>
          </section>
          <section>
            <Heading>Implementation</Heading>
            <ol className="mt-1 space-y-1">
              {entry.steps.map((step, index) => (
                <li key={index} className="flex gap-2">
                  <span className="shrink-0 text-neutral-500 tabular-nums">{index + 1}.</span>
                  <span className="min-w-0 break-words">{step}</span>
                </li>
              ))}
            </ol>
          </section>
          {entry.snippet !== undefined && (
            <section>
              <div className="flex items-center gap-2">
                <Heading>Starting point</Heading>
                <button
                  type="button"
                  onClick={(event) => void copySnippet(event)}
                  className="ml-auto rounded-md border border-surface-500 px-2 py-0.5 text-[11px] text-neutral-300 hover:bg-surface-700"
                >
                  {copied ? "Copied" : "Copy"}
                </button>
              </div>
              <pre className="mt-1 max-h-48 overflow-auto whitespace-pre-wrap break-words rounded-lg bg-surface-900 p-3 font-mono text-xs text-neutral-200">
                {entry.snippet}
              </pre>
            </section>
          )}
          <section>
            <Heading>Verify</Heading>
            <p className="mt-1">{entry.verify}</p>
          </section>
          {finding.evidence ? (
            <section>
              <Heading>Evidence</Heading>
              <pre className="mt-1 max-h-32 overflow-auto whitespace-pre-wrap break-words rounded-lg bg-surface-900 p-3 font-mono text-xs text-neutral-300">
                {finding.evidence}
              </pre>
            </section>
          ) : null}
        </div>
      )}
    </article>
  );
}
