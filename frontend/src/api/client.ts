import { invoke } from "./invoke";
import type {
  AuditMode,
  AuthSessionView,
  Backlink,
  BacklinkDiscovery,
  DomainLookupOptions,
  DomainLookupResult,
  Finding,
  GovernorState,
  LinkInsights,
  ModelInfo,
  RunComparison,
  RunEvidence,
  RunPages,
  RunSummary,
  Settings,
  SiteSummary,
} from "./types";

// One typed wrapper per native command the page knows; each passes the command's promise on
// unchanged, so failures reach the caller exactly as the bridge sent them.
export const ApiClient = {
  audit: {
    start: (url: string, mode: AuditMode, localApplicable = false) =>
      invoke<number>("start_audit", { url, mode, localApplicable }),
    cancel: (runId: number) => invoke<unknown>("cancel_audit", { runId }),
    getRun: (runId: number) => invoke<RunSummary>("get_run", { runId }),
    listRuns: (targetId: number) => invoke<RunSummary[]>("list_runs", { targetId }),
    getFindings: (runId: number) => invoke<Finding[]>("get_findings", { runId }),
    getPageFindings: (runId: number, pageId: number) =>
      invoke<Finding[]>("get_page_findings", { runId, pageId }),
    getEvidence: (runId: number) => invoke<RunEvidence | null>("get_run_evidence", { runId }),
    getComparison: (runId: number) => invoke<RunComparison | null>("get_run_comparison", { runId }),
    getPages: (runId: number) => invoke<RunPages>("get_run_pages", { runId }),
  },
  sites: {
    list: () => invoke<SiteSummary[]>("list_sites"),
  },
  links: {
    getInsights: (targetId: number) => invoke<LinkInsights>("get_link_insights", { targetId }),
    listBacklinks: (targetId: number) => invoke<Backlink[]>("list_backlinks", { targetId }),
    checkBacklink: (targetId: number, sourceUrl: string) =>
      invoke<Backlink>("check_backlink", { targetId, sourceUrl }),
    startDiscovery: (targetId: number, maxPages: number) =>
      invoke<number>("start_backlink_discovery", { targetId, maxPages }),
    getDiscovery: (targetId: number) =>
      invoke<BacklinkDiscovery | null>("get_backlink_discovery", { targetId }),
    cancelDiscovery: (discoveryId: number) =>
      invoke<unknown>("cancel_backlink_discovery", { discoveryId }),
  },
  models: {
    list: () => invoke<ModelInfo[]>("list_models"),
    add: (hfUrl: string) => invoke<unknown>("add_model", { hfUrl }),
    remove: (modelId: number) => invoke<unknown>("remove_model", { modelId }),
    select: (modelId: number) => invoke<unknown>("select_model", { modelId }),
  },
  settings: {
    get: () => invoke<Settings>("get_settings"),
    save: (settings: Settings) => invoke<unknown>("save_settings", { settings }),
  },
  governor: {
    getState: () => invoke<GovernorState>("get_governor_state"),
  },
  domain: {
    lookup: (input: string, options: DomainLookupOptions) =>
      invoke<DomainLookupResult>("lookup_domain", { input, options }),
  },
  auth: {
    getSession: () => invoke<AuthSessionView>("get_auth_session"),
    startLogin: () => invoke<unknown>("start_login"),
    completeLogin: () => invoke<AuthSessionView>("complete_login"),
    logout: () => invoke<AuthSessionView>("logout"),
  },
};
