import { afterEach, describe, expect, test, vi } from "vitest";
import { ApiClient } from "./client";
import { invoke } from "./invoke";

vi.mock("./invoke");

afterEach(() => vi.resetAllMocks());

const SETTINGS = {
  crawl: { max_pages: 1000, rate_limit_rps: 2, user_agent: "zelqor/0.1", respect_robots_txt: true },
  scoring: {
    seo_technical: 0.4,
    seo_on_page: 0.35,
    seo_content: 0.25,
    local_nap: 0.4,
    local_schema: 0.3,
    local_relevance: 0.3,
    aeo_schema: 0.35,
    aeo_answer_patterns: 0.4,
    aeo_entity_coverage: 0.25,
  },
  performance: { governor_mode: "Polite", thread_override: null },
  export: { include_branding: false, default_format: "Html" },
} as const;
const OPTIONS = { include_signals: true, include_full_dns: false, include_http: true };

describe("ApiClient", () => {
  test.each<[string, () => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["audit.start", () => ApiClient.audit.start("https://a.test/", "SingleUrl", true), "start_audit", { url: "https://a.test/", mode: "SingleUrl", localApplicable: true }],
    ["audit.start without flag", () => ApiClient.audit.start("https://a.test/", { SiteCrawl: { max_pages: 25 } }), "start_audit", { url: "https://a.test/", mode: { SiteCrawl: { max_pages: 25 } }, localApplicable: false }],
    ["audit.cancel", () => ApiClient.audit.cancel(3), "cancel_audit", { runId: 3 }],
    ["audit.getRun", () => ApiClient.audit.getRun(3), "get_run", { runId: 3 }],
    ["audit.listRuns", () => ApiClient.audit.listRuns(4), "list_runs", { targetId: 4 }],
    ["audit.getFindings", () => ApiClient.audit.getFindings(3), "get_findings", { runId: 3 }],
    ["audit.getPageFindings", () => ApiClient.audit.getPageFindings(3, 8), "get_page_findings", { runId: 3, pageId: 8 }],
    ["audit.getEvidence", () => ApiClient.audit.getEvidence(3), "get_run_evidence", { runId: 3 }],
    ["audit.getComparison", () => ApiClient.audit.getComparison(3), "get_run_comparison", { runId: 3 }],
    ["audit.getPages", () => ApiClient.audit.getPages(3), "get_run_pages", { runId: 3 }],
    ["sites.list", () => ApiClient.sites.list(), "list_sites", undefined],
    ["links.getInsights", () => ApiClient.links.getInsights(4), "get_link_insights", { targetId: 4 }],
    ["links.listBacklinks", () => ApiClient.links.listBacklinks(4), "list_backlinks", { targetId: 4 }],
    ["links.checkBacklink", () => ApiClient.links.checkBacklink(4, "https://b.test/"), "check_backlink", { targetId: 4, sourceUrl: "https://b.test/" }],
    ["links.startDiscovery", () => ApiClient.links.startDiscovery(4, 100), "start_backlink_discovery", { targetId: 4, maxPages: 100 }],
    ["links.getDiscovery", () => ApiClient.links.getDiscovery(4), "get_backlink_discovery", { targetId: 4 }],
    ["links.cancelDiscovery", () => ApiClient.links.cancelDiscovery(9), "cancel_backlink_discovery", { discoveryId: 9 }],
    ["models.list", () => ApiClient.models.list(), "list_models", undefined],
    ["models.add", () => ApiClient.models.add("https://hub.test/m.gguf"), "add_model", { hfUrl: "https://hub.test/m.gguf" }],
    ["models.remove", () => ApiClient.models.remove(2), "remove_model", { modelId: 2 }],
    ["models.select", () => ApiClient.models.select(2), "select_model", { modelId: 2 }],
    ["settings.get", () => ApiClient.settings.get(), "get_settings", undefined],
    ["settings.save", () => ApiClient.settings.save(SETTINGS), "save_settings", { settings: SETTINGS }],
    ["governor.getState", () => ApiClient.governor.getState(), "get_governor_state", undefined],
    ["domain.lookup", () => ApiClient.domain.lookup("example.com", OPTIONS), "lookup_domain", { input: "example.com", options: OPTIONS }],
    ["auth.getSession", () => ApiClient.auth.getSession(), "get_auth_session", undefined],
    ["auth.startLogin", () => ApiClient.auth.startLogin(), "start_login", undefined],
    ["auth.completeLogin", () => ApiClient.auth.completeLogin(), "complete_login", undefined],
    ["auth.logout", () => ApiClient.auth.logout(), "logout", undefined],
  ])("%s invokes its command with the exact argument keys", async (_, call, command, args) => {
    vi.mocked(invoke).mockResolvedValue("reply");
    await expect(call()).resolves.toBe("reply");
    expect(invoke).toHaveBeenCalledTimes(1);
    const [name, sent] = vi.mocked(invoke).mock.calls[0];
    expect(name).toBe(command);
    expect(sent).toEqual(args);
  });

  test("passes a failure on unchanged", async () => {
    const failure = { type: "Crawl", message: "An audit is already running for this site." };
    vi.mocked(invoke).mockRejectedValue(failure);
    await expect(ApiClient.audit.start("https://a.test/", "SingleUrl")).rejects.toBe(failure);
  });
});
