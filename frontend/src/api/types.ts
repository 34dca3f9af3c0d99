// Shapes of the native commands' replies, as they arrive on the page (snake_case fields).

export type AuditMode =
  | "SingleUrl"
  | { SiteCrawl: { max_pages: number } }
  | { Competitor: { competitors: string[]; max_pages_each: number } };

export type RunStatus =
  | "Pending"
  | "Scoring"
  | "Done"
  | "Cancelled"
  | { Crawling: { crawled: number; total: number } }
  | { Analyzing: { analyzed: number; total: number } }
  | { Paused: { reason: string } }
  | { Failed: { cause: string } };

export type PageScores = {
  seo: number;
  local: number | null;
  generative: number | null;
  aeo: number;
  overall: number;
};

export type ScoreBreakdown = {
  seo_technical: number;
  seo_on_page: number;
  seo_content: number;
  generative_extractability: number;
  generative_entity_clarity: number;
  generative_source_quality: number;
  local_nap: number | null;
  local_schema: number | null;
  local_relevance: number | null;
  aeo_schema: number | null;
  aeo_answer_patterns: number | null;
  aeo_entity_coverage: number | null;
};

export type RunSummary = {
  id: number;
  target_id: number;
  target_url: string;
  mode: AuditMode;
  local_applicable: boolean;
  status: RunStatus;
  created_at: string;
  completed_at: string | null;
  scores: PageScores | null;
  owner_sub: string | null;
};

export type FindingCategory = "Seo" | "Local" | "Generative" | "Aeo" | "SpunContent" | "Technical";
export type FindingSeverity = "Critical" | "Warning" | "Info";

export type Finding = {
  id: number;
  run_id: number;
  page_url: string;
  category: FindingCategory;
  severity: FindingSeverity;
  code: string;
  title: string;
  detail: string;
  recommendation: string;
  evidence: string | null;
};

export type AuthorityPage = {
  url: string;
  authority: number;
  inbound_links: number;
  depth: number;
};

export type RunEvidence = {
  run_id: number;
  pages_crawled: number;
  pages_failed: number;
  indexable_pages: number;
  max_depth: number;
  average_response_ms: number;
  sitemap_found: boolean;
  sitemap_robots_declared: boolean;
  sitemap_urls: number;
  sitemap_limited: boolean;
  sitemap_coverage_percent: number;
  canonical_coverage_percent: number;
  canonical_clusters: number;
  canonical_conflicts: number;
  duplicate_title_groups: number;
  duplicate_content_groups: number;
  orphan_pages: number;
  client_render_risk_pages: number;
  crawl_budget_reached: boolean;
  top_authority_pages: AuthorityPage[];
};

export type RunComparison = {
  baseline_run_id: number;
  baseline_created_at: string;
  score_delta: {
    seo: number;
    aeo: number;
    overall: number;
    generative: number | null;
    local: number | null;
  };
  pages_delta: number;
  new_findings: string[];
  resolved_findings: string[];
};

export type PageRow = {
  id: number;
  run_id: number;
  url: string;
  requested_url: string | null;
  fetch_error: string | null;
  canonical_url: string | null;
  content_type: string | null;
  x_robots_tag: string | null;
  status_code: number | null;
  depth: number;
  response_ms: number | null;
  html_bytes: number | null;
  in_sitemap: boolean;
  indexable: boolean;
  internal_authority: number;
  internal_links: number;
  external_links: number;
  unique_internal_links: number;
  unique_external_links: number;
  scores: PageScores | null;
  breakdown: ScoreBreakdown | null;
  finding_count: number;
  critical_findings: number;
  warning_findings: number;
};

export type PagesSummary = {
  total_pages: number;
  scored_pages: number;
  unavailable_pages: number;
  pages_needing_attention: number;
  median_overall: number | null;
  weakest_page_id: number | null;
  strongest_page_id: number | null;
  requires_rerun: boolean;
};

export type RunPages = { pages: PageRow[]; summary: PagesSummary };

export type SiteSummary = {
  id: number;
  root_url: string;
  hostname: string;
  created_at: string;
  audit_count: number;
  latest_run_id: number | null;
  latest_status: RunStatus | null;
  latest_scores: PageScores | null;
  last_audited_at: string | null;
};

export type LinkInsights = {
  internal_links: number;
  external_links: number;
  unique_internal_links: number;
  unique_external_links: number;
  backlinks_total: number;
  backlinks_live: number;
  backlinks_nofollow: number;
  backlinks_missing: number;
};

export type BacklinkStatus = "Live" | "Nofollow" | "Missing" | "Unreachable";

export type Backlink = {
  id: number;
  target_id: number;
  source_url: string;
  status: BacklinkStatus;
  anchor_text: string | null;
  rel: string | null;
  http_status: number | null;
  detail: string | null;
  origin: "Discovered" | "Manual";
  checked_at: string;
};

export type DiscoveryStatus = "Pending" | "Running" | "Done" | "Cancelled" | "Failed";

export type BacklinkDiscovery = {
  id: number;
  target_id: number;
  status: DiscoveryStatus;
  pages_scanned: number;
  sources_found: number;
  max_pages: number;
  started_at: string;
  completed_at: string | null;
  detail: string | null;
};

export type GovernorMode = "Polite" | "Performance" | "Background";

export type GovernorState = {
  mode: GovernorMode;
  status: "FullSpeed" | "Yielding" | "PausedLowMemory";
  inference_threads: number;
  crawl_concurrency: number;
};

export type Settings = {
  crawl: {
    max_pages: number;
    rate_limit_rps: number;
    user_agent: string;
    respect_robots_txt: boolean;
  };
  scoring: {
    seo_technical: number;
    seo_on_page: number;
    seo_content: number;
    local_nap: number;
    local_schema: number;
    local_relevance: number;
    aeo_schema: number;
    aeo_answer_patterns: number;
    aeo_entity_coverage: number;
  };
  performance: { governor_mode: GovernorMode; thread_override: number | null };
  export: { include_branding: boolean; default_format: "Html" | "Pdf" };
};

export type ModelInfo = {
  id: number;
  name: string;
  quant: string;
  size_bytes: number;
  source_url: string;
  is_active: boolean;
  fit: "Comfortable" | "Tight" | "Exceeds";
  tokens_per_sec: number | null;
};

export type DomainLookupOptions = {
  include_signals: boolean;
  include_full_dns: boolean;
  include_http: boolean;
};

export type Registration = {
  registrar: string | null;
  created: string | null;
  updated: string | null;
  expires: string | null;
  statuses: string[];
  handle: string | null;
};

export type DnsRecord = {
  record_type: "A" | "NS" | "CNAME" | "SOA" | "MX" | "TXT" | "AAAA" | "OTHER";
  name: string;
  value: string;
  ttl: number | null;
};

export type HttpProbe = {
  url: string;
  reachable: boolean;
  status_code: number | null;
  final_url: string | null;
  server: string | null;
};

export type DomainLookupResult = {
  input: string;
  domain: string;
  claim_status: "Registered" | "LikelyAvailable" | "Inconclusive";
  claim_summary: string;
  registration: Registration | null;
  dns_records: DnsRecord[];
  nameservers: string[];
  http_probes: HttpProbe[];
  signals: string[];
  warnings: string[];
};

export type AuthSessionView = {
  authenticated: boolean;
  configured: boolean;
  email: string | null;
  groups: string[];
};
