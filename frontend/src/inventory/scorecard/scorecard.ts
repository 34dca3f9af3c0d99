import type { PageRow, ScoreBreakdown } from "../../api/types";
import type { Tone } from "../../lib/tones";
import { formatBytes, formatDuration, RESPONSE_BAND_TONE, responseTimeBand } from "../pageFormat";

type Row = PageRow;

export type PageStatus = { label: string; tone: Tone };

export function pageStatus(row: Pick<Row, "fetch_error" | "status_code" | "scores" | "indexable">): PageStatus {
  if (row.fetch_error !== null || (row.status_code !== null && row.status_code >= 400)) {
    return { label: "Unavailable", tone: "red" };
  }
  if (row.scores !== null) {
    return row.indexable ? { label: "Evaluated", tone: "green" } : { label: "Not indexable", tone: "amber" };
  }
  return { label: "Unevaluated", tone: "grey" };
}

// Why a page has no score: never drawn as a zero.
export function missingScoreReason(row: Pick<Row, "fetch_error" | "status_code">): string {
  if (row.fetch_error !== null) return `The page could not be evaluated: ${row.fetch_error}`;
  if (row.status_code !== null && row.status_code >= 400) {
    return `The captured response returned HTTP ${row.status_code}. Failed responses are inventory, not low scores.`;
  }
  return "This page was captured without a persisted evaluation. It is not treated as a zero.";
}

// Compared character for character: a trailing slash or a letter case makes them differ.
export function canonicalState(row: Pick<Row, "canonical_url" | "url">): string {
  if (row.canonical_url === null || row.canonical_url === "") return "Not captured";
  return row.canonical_url === row.url ? "Self-referencing" : "Points elsewhere";
}

export type CapturedCell = { label: string; value: string; detail: string; tone: Tone | "plain" };

export function capturedEvidence(row: Row): CapturedCell[] {
  return [
    {
      label: "Response",
      value: row.status_code === null ? "No status" : String(row.status_code),
      detail: row.content_type ?? "Unknown content type",
      tone: "plain",
    },
    {
      label: "Response time",
      value: formatDuration(row.response_ms),
      detail: row.html_bytes === null ? "Size unavailable" : formatBytes(row.html_bytes),
      tone: RESPONSE_BAND_TONE[responseTimeBand(row.response_ms)],
    },
    {
      label: "Indexability",
      value: row.indexable ? "Indexable" : "Not indexable",
      detail: row.x_robots_tag ? `X-Robots-Tag: ${row.x_robots_tag}` : "No X-Robots-Tag captured",
      tone: row.indexable ? "green" : "amber",
    },
    {
      label: "Canonical",
      value: canonicalState(row),
      detail: row.canonical_url ?? "No canonical URL captured",
      tone: "plain",
    },
    {
      label: "Crawl depth",
      value: String(row.depth),
      detail: row.in_sitemap ? "Included in sitemap" : "Not observed in sitemap",
      tone: "plain",
    },
    {
      label: "Internal authority",
      value: String(row.internal_authority),
      detail: `${row.internal_links} internal · ${row.external_links} external links`,
      tone: "plain",
    },
  ];
}

export const BREAKDOWN_GROUPS: readonly { label: string; rows: readonly [string, keyof ScoreBreakdown][] }[] = [
  { label: "SEO", rows: [["Technical", "seo_technical"], ["On-page", "seo_on_page"], ["Content", "seo_content"]] },
  { label: "AEO", rows: [["Schema", "aeo_schema"], ["Answer patterns", "aeo_answer_patterns"], ["Entity coverage", "aeo_entity_coverage"]] },
  {
    label: "Generative",
    rows: [["Extractability", "generative_extractability"], ["Entity clarity", "generative_entity_clarity"], ["Source quality", "generative_source_quality"]],
  },
  { label: "Local", rows: [["NAP", "local_nap"], ["Schema", "local_schema"], ["Relevance", "local_relevance"]] },
];
