export type ColumnFlags = { seo: boolean; aeo: boolean; generative: boolean; local: boolean; authority: boolean };

export const DEFAULT_TABLE_WIDTH = 720;

// Which optional columns fit the table's width; a width not yet measured counts as 720.
export function pageColumnFlags(width: number): ColumnFlags {
  const measured = width === 0 ? DEFAULT_TABLE_WIDTH : width;
  return {
    seo: measured >= 520,
    aeo: measured >= 520,
    generative: measured >= 720,
    local: measured >= 720,
    authority: measured >= 860,
  };
}

// The grid shared by the header and every row: URL, the score columns shown ("All" always),
// the response time, and the authority when it fits.
export function pageGridTemplate(flags: ColumnFlags): string {
  const scoreColumns = 1 + [flags.seo, flags.aeo, flags.generative, flags.local].filter(Boolean).length;
  const parts = ["minmax(120px,1fr)", ...Array<string>(scoreColumns).fill("44px"), "66px"];
  if (flags.authority) parts.push("58px");
  return parts.join(" ");
}

export const ROW_HEIGHT = 46;
export const DEFAULT_VIEWPORT = 320;
export const OVERSCAN = 8;

// The slice of rows to render for a scroll position: what is in view plus 8 above and below.
export function visibleRange(offset: number, viewport: number, rowCount: number): { first: number; last: number } {
  const height = viewport === 0 ? DEFAULT_VIEWPORT : viewport;
  const first = Math.max(0, Math.floor(offset / ROW_HEIGHT) - OVERSCAN);
  const count = Math.ceil(height / ROW_HEIGHT) + 2 * OVERSCAN;
  return { first, last: Math.min(rowCount, first + count) };
}
