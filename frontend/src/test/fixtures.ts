import type { Finding, PageRow, PageScores, PagesSummary, RunEvidence, RunStatus, RunSummary, SiteSummary } from "../api/types";

export function runSummary(overrides: Partial<RunSummary> = {}): RunSummary {
  return {
    id: 1,
    target_id: 1,
    target_url: "https://example.com/",
    mode: { SiteCrawl: { max_pages: 50 } },
    local_applicable: false,
    status: "Done",
    created_at: "2026-12-01 10:00:00",
    completed_at: null,
    scores: null,
    owner_sub: null,
    ...overrides,
  };
}

export function siteSummary(overrides: Partial<SiteSummary> = {}): SiteSummary {
  return {
    id: 1,
    root_url: "https://example.com/",
    hostname: "example.com",
    created_at: "2026-12-01 10:00:00",
    audit_count: 1,
    latest_run_id: 1,
    latest_status: "Done",
    latest_scores: null,
    last_audited_at: "2026-12-01 10:00:00",
    ...overrides,
  };
}

export const CRAWLING: RunStatus = { Crawling: { crawled: 1, total: 10 } };

let nextFindingId = 1000;

export function finding(overrides: Partial<Finding> = {}): Finding {
  nextFindingId += 1;
  return {
    id: nextFindingId,
    run_id: 1,
    page_url: "https://example.com/",
    category: "Seo",
    severity: "Warning",
    code: "TITLE_LENGTH",
    title: "Page title length needs attention",
    detail: "The title is 4 characters.",
    recommendation: "Rewrite the title.",
    evidence: null,
    ...overrides,
  };
}

export function runEvidence(overrides: Partial<RunEvidence> = {}): RunEvidence {
  return {
    run_id: 1,
    pages_crawled: 12,
    pages_failed: 0,
    indexable_pages: 10,
    max_depth: 3,
    average_response_ms: 420,
    sitemap_found: true,
    sitemap_robots_declared: true,
    sitemap_urls: 11,
    sitemap_limited: false,
    sitemap_coverage_percent: 92,
    canonical_coverage_percent: 75,
    canonical_clusters: 9,
    canonical_conflicts: 1,
    duplicate_title_groups: 2,
    duplicate_content_groups: 0,
    orphan_pages: 0,
    client_render_risk_pages: 0,
    crawl_budget_reached: false,
    top_authority_pages: [],
    ...overrides,
  };
}

export const SCORES: PageScores = { seo: 82, aeo: 61, generative: 55, local: null, overall: 70 };

export function pageRow(overrides: Partial<PageRow> = {}): PageRow {
  return {
    id: 1,
    run_id: 1,
    url: "https://example.com/",
    requested_url: null,
    fetch_error: null,
    canonical_url: null,
    content_type: "text/html; charset=utf-8",
    x_robots_tag: null,
    status_code: 200,
    depth: 0,
    response_ms: 320,
    html_bytes: 20480,
    in_sitemap: true,
    indexable: true,
    internal_authority: 50,
    internal_links: 10,
    external_links: 2,
    unique_internal_links: 8,
    unique_external_links: 2,
    scores: { seo: 80, aeo: 70, generative: 60, local: null, overall: 72 },
    breakdown: null,
    finding_count: 0,
    critical_findings: 0,
    warning_findings: 0,
    ...overrides,
  };
}

export function pagesSummary(overrides: Partial<PagesSummary> = {}): PagesSummary {
  return {
    total_pages: 0,
    scored_pages: 0,
    unavailable_pages: 0,
    pages_needing_attention: 0,
    median_overall: null,
    weakest_page_id: null,
    strongest_page_id: null,
    requires_rerun: false,
    ...overrides,
  };
}
