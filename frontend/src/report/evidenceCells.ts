import type { RunEvidence } from "../api/types";

export type CellTone = "white" | "green" | "amber" | "red";
export type EvidenceCellData = { label: string; value: string | number; detail: string; tone: CellTone };

export function responseTone(ms: number): CellTone {
  if (ms <= 1000) return "green";
  if (ms <= 3000) return "amber";
  return "red";
}

export function coverageTone(percent: number): CellTone {
  if (percent >= 90) return "green";
  if (percent >= 70) return "amber";
  return "red";
}

// The evidence cells in their order: a site audit shows all six, a single page the first three.
export function evidenceCells(evidence: RunEvidence, siteAudit: boolean): EvidenceCellData[] {
  const cells: EvidenceCellData[] = [
    {
      label: "Pages inspected",
      value: evidence.pages_crawled,
      detail: evidence.pages_failed > 0 ? `${evidence.pages_failed} failed` : "No fetch failures",
      tone: "white",
    },
    { label: "Indexable", value: evidence.indexable_pages, detail: `Max depth ${evidence.max_depth}`, tone: "white" },
    {
      label: "Average response",
      value: `${evidence.average_response_ms} ms`,
      detail: "HTML request duration",
      tone: responseTone(evidence.average_response_ms),
    },
  ];
  if (!siteAudit) return cells;
  const sitemapDetail = evidence.sitemap_found
    ? `${evidence.sitemap_urls} URLs${evidence.sitemap_limited ? " · safety cap reached" : " discovered"}`
    : "No valid sitemap found";
  cells.push(
    {
      label: "Canonical coverage",
      value: `${evidence.canonical_coverage_percent}%`,
      detail: `${evidence.canonical_conflicts} conflicts · ${evidence.canonical_clusters} clusters`,
      tone: coverageTone(evidence.canonical_coverage_percent),
    },
    {
      label: "Sitemap alignment",
      value: evidence.sitemap_found ? `${evidence.sitemap_coverage_percent}%` : "Missing",
      detail: sitemapDetail,
      tone: evidence.sitemap_found ? coverageTone(evidence.sitemap_coverage_percent) : "red",
    },
    {
      label: "Authority gaps",
      value: evidence.orphan_pages,
      detail: `${evidence.duplicate_title_groups} title · ${evidence.duplicate_content_groups} content duplicates`,
      tone: evidence.orphan_pages === 0 ? "green" : "amber",
    },
  );
  return cells;
}
