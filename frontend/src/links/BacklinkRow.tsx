import type { Backlink } from "../api/types";
import { backlinkStatusStyle } from "../lib/backlinkStatusStyle";
import { sourceHost } from "../lib/sourceHost";
import { formatDateTime } from "../lib/time";

// The third line: the anchor text when the link has one, else the check's detail.
function noteLine(backlink: Backlink): string | null {
  if (backlink.anchor_text) return `Anchor: “${backlink.anchor_text}”`;
  if (backlink.detail) return backlink.detail;
  return null;
}

// Every text here comes from other websites or from the checks; React renders it as text.
export function BacklinkRow({ backlink }: { backlink: Backlink }) {
  const style = backlinkStatusStyle(backlink);
  const note = noteLine(backlink);
  return (
    <li data-testid="backlink-row" className="flex items-start gap-3 px-4 py-3">
      <span aria-hidden="true" className={`mt-1.5 h-2 w-2 shrink-0 rounded-full ${style.dotClass}`} />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="truncate text-sm font-medium text-neutral-100">{sourceHost(backlink.source_url)}</span>
          <span className={`text-[11px] font-semibold tracking-wide uppercase ${style.textClass}`}>{style.label}</span>
          <span className="rounded-full border border-surface-500 px-2 py-0.5 text-[10px] text-neutral-400">
            {backlink.origin === "Discovered" ? "Native index" : "Manual"}
          </span>
        </div>
        <p data-selectable className="truncate text-xs text-neutral-500" title={backlink.source_url}>
          {backlink.source_url}
        </p>
        {note !== null && <p className="mt-1 text-xs text-neutral-400">{note}</p>}
      </div>
      <span className="shrink-0 text-xs text-neutral-500">{formatDateTime(backlink.checked_at)}</span>
    </li>
  );
}
