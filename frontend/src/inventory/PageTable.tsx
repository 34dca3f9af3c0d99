import { memo, useEffect, useRef } from "react";
import type { PageRow } from "../api/types";
import { BAND_TONE, MISSING_SCORE, scoreBand } from "../lib/scoreBands";
import { TONE_TEXT } from "../lib/tones";
import { useElementSize } from "../hooks/useElementSize";
import type { ColumnFlags } from "./pageColumns";
import { ROW_HEIGHT, visibleRange } from "./pageColumns";
import { formatDuration, pagePath, RESPONSE_BAND_TONE, responseTimeBand } from "./pageFormat";
import type { PageSort, SortKey } from "./pageSort";

type PageTableProps = {
  rows: readonly PageRow[];
  selectedId: number | null;
  sort: PageSort;
  scrollOffset: number;
  columns: ColumnFlags;
  gridTemplate: string;
  onScrolled: (offset: number) => void;
  onSelect: (pageId: number) => void;
  onSort: (key: SortKey) => void;
};

type Column = { key: SortKey; label: string; shown: (flags: ColumnFlags) => boolean };

const COLUMNS: readonly Column[] = [
  { key: "url", label: "URL", shown: () => true },
  { key: "overall", label: "All", shown: () => true },
  { key: "seo", label: "SEO", shown: (flags) => flags.seo },
  { key: "aeo", label: "AEO", shown: (flags) => flags.aeo },
  { key: "generative", label: "Gen", shown: (flags) => flags.generative },
  { key: "local", label: "Local", shown: (flags) => flags.local },
  { key: "response", label: "Response", shown: () => true },
  { key: "authority", label: "Authority", shown: (flags) => flags.authority },
];

const shownColumns = (flags: ColumnFlags) => COLUMNS.filter((column) => column.shown(flags));

const SCORE_KEYS = ["overall", "seo", "aeo", "generative", "local"] as const;

function statusDot(row: PageRow): string {
  const status = row.status_code ?? 500;
  if (row.fetch_error !== null || status >= 400) return "bg-red-400";
  return row.indexable ? "bg-green-400" : "bg-amber-400";
}

function secondLine(row: PageRow): string {
  if (row.fetch_error !== null) return "Fetch failed";
  const count = row.finding_count;
  return `${row.status_code ?? "No status"} · ${count} finding${count === 1 ? "" : "s"}`;
}

function ScoreCell({ score }: { score: number | null }) {
  if (score === null) {
    return <span className="rounded bg-surface-700 px-1.5 py-0.5 text-center text-xs text-neutral-500">{MISSING_SCORE}</span>;
  }
  return <span className={`text-center text-xs font-semibold tabular-nums ${TONE_TEXT[BAND_TONE[scoreBand(score)]]}`}>{score}</span>;
}

const TableRow = memo(function TableRow({
  row,
  index,
  selected,
  columns,
  gridTemplate,
  onSelect,
}: {
  row: PageRow;
  index: number;
  selected: boolean;
  columns: ColumnFlags;
  gridTemplate: string;
  onSelect: (pageId: number) => void;
}) {
  // The row and its one cell take no box of their own: the button is laid out as before, and a
  // screen reader still finds it in a table row under the sortable column headers.
  return (
    <div role="row" className="contents">
      <div role="cell" aria-colspan={shownColumns(columns).length} className="contents">
        <button
          type="button"
          data-testid="page-row"
          data-page-id={row.id}
          aria-pressed={selected}
          onClick={() => onSelect(row.id)}
          style={{ top: index * ROW_HEIGHT, height: ROW_HEIGHT, gridTemplateColumns: gridTemplate }}
          className={`absolute inset-x-0 grid items-center gap-2 border-b border-surface-600/60 px-3 text-left transition-colors duration-150 ${
            selected ? "bg-brand-500/10 outline outline-1 -outline-offset-1 outline-brand-500" : "hover:bg-surface-700"
          }`}
        >
          <span className="flex min-w-0 items-center gap-2">
            <span aria-hidden="true" data-testid="status-dot" className={`h-2 w-2 shrink-0 rounded-full ${statusDot(row)}`} />
            <span className="min-w-0">
              <span title={row.url} className="block truncate font-mono text-xs text-neutral-200">
                {pagePath(row.url)}
              </span>
              <span className="block truncate text-[10px] text-neutral-500">{secondLine(row)}</span>
            </span>
          </span>
          {SCORE_KEYS.filter((key) => key === "overall" || columns[key]).map((key) => (
            <ScoreCell key={key} score={row.scores ? row.scores[key] : null} />
          ))}
          <span className={`text-right text-xs tabular-nums ${TONE_TEXT[RESPONSE_BAND_TONE[responseTimeBand(row.response_ms)]]}`}>
            {formatDuration(row.response_ms)}
          </span>
          {columns.authority && <span className="text-right text-xs text-neutral-300 tabular-nums">{row.internal_authority}</span>}
        </button>
      </div>
    </div>
  );
});

// Only the rows in view, plus 8 above and below, exist; each sits at its index × 46 px inside a
// spacer as tall as all rows.
export function PageTable({ rows, selectedId, sort, scrollOffset, columns, gridTemplate, onScrolled, onSelect, onSort }: PageTableProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { height } = useElementSize(scroller, rows.length);
  const { first, last } = visibleRange(scrollOffset, height, rows.length);

  useEffect(() => {
    if (scrollOffset === 0 && scroller.current && scroller.current.scrollTop !== 0) scroller.current.scrollTop = 0;
  }, [scrollOffset]);

  return (
    <div role="table" aria-label="Captured pages" className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-2xl border border-surface-600 bg-surface-800">
      <div data-testid="page-table-header" role="row" style={{ gridTemplateColumns: gridTemplate }} className="grid shrink-0 items-center gap-2 border-b border-surface-600 px-3 py-2">
        {shownColumns(columns).map((column) => {
          const active = sort.key === column.key;
          const arrow = active ? (sort.direction === "asc" ? " ↑" : " ↓") : "";
          const justify =
            column.key === "url" ? "justify-start" : column.key === "response" || column.key === "authority" ? "justify-end" : "justify-center";
          return (
            <div
              key={column.key}
              role="columnheader"
              aria-sort={active ? (sort.direction === "asc" ? "ascending" : "descending") : undefined}
              className="flex min-w-0"
            >
              <button
                type="button"
                aria-label={`${column.label}${arrow}`}
                onClick={() => onSort(column.key)}
                className={`flex w-full min-w-0 items-center text-[11px] font-semibold ${justify} ${
                  active ? "text-brand-400" : "text-neutral-500 hover:text-neutral-300"
                }`}
              >
                {/* In a narrow column the label is cut, never the direction arrow. */}
                <span className="truncate">{column.label}</span>
                {active && <span className="shrink-0 whitespace-pre">{arrow}</span>}
              </button>
            </div>
          );
        })}
      </div>
      <div
        ref={scroller}
        data-testid="page-rows"
        onScroll={(event) => onScrolled(event.currentTarget.scrollTop)}
        className="relative min-h-0 flex-1 overflow-y-auto"
      >
        {rows.length === 0 ? (
          <p className="px-4 py-8 text-center text-sm text-neutral-500">No pages match these filters.</p>
        ) : (
          <div role="rowgroup" style={{ height: rows.length * ROW_HEIGHT }} className="relative">
            {rows.slice(first, last).map((row, offset) => (
              <TableRow
                key={row.id}
                row={row}
                index={first + offset}
                selected={row.id === selectedId}
                columns={columns}
                gridTemplate={gridTemplate}
                onSelect={onSelect}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
