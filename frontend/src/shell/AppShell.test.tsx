import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { AuthSessionView, RunSummary, SiteSummary } from "../api/types";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../test/commands";
import { runSummary, siteSummary } from "../test/fixtures";
import { AppShell } from "./AppShell";

vi.mock("../api/invoke");

const NOW = Date.parse("2026-12-14T12:00:00Z");
const SIGNED_OUT: AuthSessionView = { authenticated: false, configured: true, email: null, groups: [] };

const ALPHA = siteSummary({
  id: 1,
  hostname: "www.alpha.com",
  root_url: "https://www.alpha.com/",
  audit_count: 1,
  latest_run_id: 11,
  last_audited_at: "2026-12-13 09:00:00",
});
const BETA = siteSummary({
  id: 2,
  hostname: "beta.org",
  root_url: "https://beta.org/",
  audit_count: 0,
  latest_run_id: null,
  latest_status: null,
  last_audited_at: null,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

type Workspace = { sites: SiteSummary[]; runs: RunSummary[] };

// A workspace the shell reads through the mocked bridge; tests change it between calls.
function renderShell(workspace: Workspace, handlers: Record<string, CommandHandler> = {}) {
  mockCommands({
    list_sites: () => workspace.sites,
    list_runs: ({ targetId }) => workspace.runs.filter((run) => run.target_id === targetId),
    get_auth_session: () => SIGNED_OUT,
    get_governor_state: () => ({ mode: "Polite", status: "FullSpeed", inference_threads: 6, crawl_concurrency: 4 }),
    ...handlers,
  });
  render(<AppShell />);
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
}

const shownRunId = () => screen.getByTestId("workspace-content").getAttribute("data-run-id");
const sidebar = () => screen.getByRole("complementary", { name: "Sites" });
const siteRow = (hostname: string) => within(sidebar()).getByRole("button", { name: new RegExp(hostname) });

async function submitNewAudit(user: ReturnType<typeof userEvent.setup>, url?: string) {
  if (url !== undefined) await user.type(screen.getByRole("textbox", { name: "Website URL" }), url);
  await user.click(screen.getByRole("button", { name: /Run (site|page) audit/ }));
}

describe("AppShell", () => {
  test("an empty workspace shows the welcome view and no sites", async () => {
    renderShell({ sites: [], runs: [] });
    await advance(0);

    expect(screen.getByRole("button", { name: "Audit your first site" })).toBeEnabled();
    expect(screen.getByText("No sites yet")).toBeInTheDocument();
    expect(screen.getByTestId("site-count")).toHaveTextContent("0");
    expect(screen.queryByTestId("workspace-content")).not.toBeInTheDocument();
  });

  test("while the sites load the welcome button waits", async () => {
    const sites = deferred<SiteSummary[]>();
    renderShell({ sites: [], runs: [] }, { list_sites: () => sites.promise });
    await advance(0);
    expect(screen.getByRole("button", { name: "Loading workspace…" })).toBeDisabled();
    expect(screen.queryByText("No sites yet")).not.toBeInTheDocument();

    await settle(() => sites.resolve([]));
    expect(screen.getByText("No sites yet")).toBeInTheDocument();
  });

  test("the first site becomes active with its latest run, and its runs load", async () => {
    renderShell({ sites: [ALPHA, BETA], runs: [runSummary({ id: 11, target_id: 1 }), runSummary({ id: 3, target_id: 1 })] });
    await advance(0);

    expect(shownRunId()).toBe("11");
    expect(siteRow("www.alpha.com")).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("tab", { name: /History 2/ })).toBeInTheDocument();
    expect(callsTo("list_runs")).toEqual([{ targetId: 1 }]);
  });

  test("site rows show the audit count, the day and the initial after www.", async () => {
    renderShell({ sites: [ALPHA, BETA], runs: [] });
    await advance(0);
    expect(within(siteRow("www.alpha.com")).getByText("1 audit · yesterday")).toBeInTheDocument();
    expect(within(siteRow("www.alpha.com")).getByText("A")).toBeInTheDocument();
    expect(within(siteRow("beta.org")).getByText("0 audits")).toBeInTheDocument();
  });

  test("selecting a site without runs shows its workspace with no run, back on the overview", async () => {
    const user = renderShell({ sites: [ALPHA, BETA], runs: [] });
    await advance(0);
    await user.click(screen.getByRole("tab", { name: /Link intelligence/ }));
    expect(screen.getByRole("heading", { name: "Link intelligence" })).toBeInTheDocument();

    await user.click(siteRow("beta.org"));
    expect(shownRunId()).toBe("");
    expect(screen.getByRole("tab", { name: /Overview/ })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByText("Select an existing audit from the sidebar, or start a new one to begin.")).toBeInTheDocument();
  });

  test.each([
    ["blanks only show every site", "   ", ["www.alpha.com", "beta.org"]],
    ["a part of a root URL", "BETA.ORG/", ["beta.org"]],
    ["nothing matching", "gamma", []],
  ])("the site filter with %s", async (_, text, hostnames) => {
    const user = renderShell({ sites: [ALPHA, BETA], runs: [] });
    await advance(0);
    await user.type(screen.getByPlaceholderText("Filter sites"), text);

    const rows = within(sidebar()).queryAllByRole("listitem").map((row) => row.textContent ?? "");
    expect(rows).toHaveLength(hostnames.length);
    hostnames.forEach((hostname, index) => expect(rows[index]).toContain(hostname));
    expect(screen.getByTestId("site-count")).toHaveTextContent("2");
    expect(screen.queryByText("No matching sites.") !== null).toBe(hostnames.length === 0);
  });

  test("the first audit of a new site: the welcome view stays until the reloaded list holds the site", async () => {
    const workspace: Workspace = { sites: [], runs: [] };
    const reload = deferred<SiteSummary[]>();
    let sitesCalls = 0;
    const run = runSummary({ id: 5, target_id: 3, status: "Pending" });
    const user = renderShell(workspace, {
      list_sites: () => (++sitesCalls === 1 ? [] : reload.promise),
      start_audit: () => 5,
      get_run: () => run,
    });
    await advance(0);
    await user.click(screen.getByRole("button", { name: "Audit your first site" }));
    await submitNewAudit(user, "gamma.net");
    await advance(0);

    expect(callsTo("start_audit")[0]).toMatchObject({ url: "https://gamma.net/" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByText("One workspace for search health")).toBeInTheDocument();

    const gamma = siteSummary({ id: 3, hostname: "gamma.net", latest_run_id: 5, latest_status: "Pending" });
    workspace.runs = [run];
    await settle(() => reload.resolve([gamma]));
    expect(shownRunId()).toBe("5");
    expect(siteRow("gamma.net")).toHaveAttribute("aria-current", "true");
  });

  test("a new site while others exist becomes active; the first listed site is not selected in between", async () => {
    const reload = deferred<SiteSummary[]>();
    let sitesCalls = 0;
    const user = renderShell(
      { sites: [], runs: [] },
      {
        list_sites: () => (++sitesCalls === 1 ? [ALPHA] : reload.promise),
        start_audit: () => 50,
        get_run: () => runSummary({ id: 50, target_id: 9, status: "Pending" }),
      },
    );
    await advance(0);
    expect(shownRunId()).toBe("11");

    await user.click(within(sidebar()).getByRole("button", { name: /New audit/ }));
    expect(screen.getByRole("textbox", { name: "Website URL" })).toHaveValue("");
    await submitNewAudit(user, "https://delta.io");
    await advance(0);
    expect(screen.queryByTestId("workspace-content")).not.toBeInTheDocument();

    const delta = siteSummary({ id: 9, hostname: "delta.io", latest_run_id: 50, latest_status: "Pending" });
    await settle(() => reload.resolve([delta, ALPHA]));
    expect(shownRunId()).toBe("50");
    expect(siteRow("delta.io")).toHaveAttribute("aria-current", "true");
  });

  test("a re-audit from the workspace keeps the site and shows the new run, its dot pulsing", async () => {
    const workspace: Workspace = { sites: [ALPHA], runs: [runSummary({ id: 11, target_id: 1 })] };
    const user = renderShell(workspace, {
      start_audit: () => 12,
      get_run: () => runSummary({ id: 12, target_id: 1, status: "Pending" }),
    });
    await advance(0);
    await user.click(screen.getByRole("button", { name: "Run new audit" }));
    expect(screen.getByRole("textbox", { name: "Website URL" })).toHaveValue("https://www.alpha.com/");
    expect(screen.getByRole("combobox", { name: /Page budget/ })).toHaveValue("50");

    workspace.sites = [{ ...ALPHA, audit_count: 2, latest_run_id: 12, latest_status: "Pending", latest_scores: null }];
    workspace.runs = [runSummary({ id: 12, target_id: 1, status: "Pending" }), ...workspace.runs];
    await submitNewAudit(user);
    await advance(0);

    expect(shownRunId()).toBe("12");
    expect(screen.getByRole("tab", { name: /History 2/ })).toBeInTheDocument();
    expect(within(siteRow("www.alpha.com")).getByTestId("site-activity-dot")).toHaveAttribute("data-running", "true");
    expect(callsTo("list_runs")).toHaveLength(2);
  });

  test("a failed first load shows its text in the sidebar and in place of the welcome buttons", async () => {
    renderShell({ sites: [], runs: [] }, { list_sites: () => Promise.reject({ type: "Database", message: "disk I/O error" }) });
    await advance(0);
    expect(screen.getAllByText("disk I/O error")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Audit your first site" })).not.toBeInTheDocument();
  });

  test("a failed reload keeps the list and notes the delay", async () => {
    let calls = 0;
    renderShell(
      { sites: [], runs: [] },
      {
        list_sites: () => {
          if (++calls === 1) return [{ ...ALPHA, latest_status: "Pending" }];
          throw "Command list_sites not found";
        },
      },
    );
    await advance(0);
    await advance(2000);
    expect(screen.getByText("Portfolio refresh delayed. Showing the last loaded data.")).toBeInTheDocument();
    expect(siteRow("www.alpha.com")).toBeInTheDocument();
  });

  test("the drawer opens from the header and closes on Escape, its backdrop and a site choice", async () => {
    const user = renderShell({ sites: [ALPHA, BETA], runs: [] });
    await advance(0);
    const openDrawer = () => user.click(screen.getByRole("button", { name: "Open navigation" }));

    await openDrawer();
    expect(sidebar()).toHaveAttribute("data-open", "true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(sidebar()).toHaveAttribute("data-open", "false");

    await openDrawer();
    await user.click(screen.getByRole("button", { name: "Close navigation" }));
    expect(sidebar()).toHaveAttribute("data-open", "false");

    await openDrawer();
    await user.click(siteRow("beta.org"));
    expect(sidebar()).toHaveAttribute("data-open", "false");
  });

  test("the mobile header names the active site, else the product", async () => {
    renderShell({ sites: [ALPHA], runs: [] });
    const header = () => screen.getByRole("button", { name: "Open navigation" }).closest("header");
    expect(header()).toHaveTextContent("ZelqorSearch visibility workspace");
    await advance(0);
    expect(header()).toHaveTextContent("www.alpha.comhttps://www.alpha.com/");
  });

  test("Domain lookup opens its dialog on the active site's host name, and Escape closes it", async () => {
    const user = renderShell({ sites: [ALPHA], runs: [] });
    await advance(0);
    await user.click(screen.getByRole("button", { name: "Domain lookup" }));
    const dialog = screen.getByRole("dialog", { name: "Check a domain name" });
    expect(within(dialog).getByRole("textbox", { name: "Name" })).toHaveValue("alpha");
    expect(within(dialog).getByRole("combobox", { name: "Top-level domain" })).toHaveValue("com");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  test("the status bar shows the governor once it answers", async () => {
    renderShell({ sites: [], runs: [] });
    expect(screen.getByTestId("governor")).toHaveTextContent("Governor unavailable");
    await advance(0);
    expect(screen.getByTestId("governor")).toHaveTextContent("Full speed");
    expect(screen.getByText("6 threads · 4 crawl workers")).toBeInTheDocument();
  });
});

describe("AccountPanel in the shell", () => {
  test.each<[string, AuthSessionView, string, string | null]>([
    ["not configured", { ...SIGNED_OUT, configured: false }, "Anonymous mode", "Sign in"],
    ["configured and signed out", SIGNED_OUT, "Anonymous mode", "Sign in"],
    ["signed in", { authenticated: true, configured: true, email: "ana@example.com", groups: [] }, "ana@example.com", "Sign out"],
    ["signed in without email", { authenticated: true, configured: true, email: null, groups: [] }, "Signed in", "Sign out"],
  ])("%s", async (state, session, name, button) => {
    renderShell({ sites: [], runs: [] }, { get_auth_session: () => session });
    await advance(0);
    const panel = screen.getByRole("region", { name: "Account" });
    expect(within(panel).getByText(name)).toBeInTheDocument();
    const action = within(panel).getByRole("button", { name: button ?? "" });
    if (state === "not configured") expect(action).toBeDisabled();
    else expect(action).toBeEnabled();
    expect(within(panel).queryByText("Authentication is not configured in this build yet.") !== null).toBe(
      !session.configured,
    );
  });

  test("signing in and out from the panel", async () => {
    const completion = deferred<AuthSessionView>();
    const signOut = deferred<AuthSessionView>();
    const user = renderShell(
      { sites: [], runs: [] },
      {
        start_login: () => "https://id.zelqor.test/oauth2/authorize?state=s",
        complete_login: () => completion.promise,
        logout: () => signOut.promise,
      },
    );
    await advance(0);
    const panel = screen.getByRole("region", { name: "Account" });
    await user.click(within(panel).getByRole("button", { name: "Sign in" }));
    expect(within(panel).getByRole("button", { name: "Opening sign in…" })).toBeDisabled();

    await settle(() => completion.resolve({ authenticated: true, configured: true, email: "ana@example.com", groups: [] }));
    expect(within(panel).getByText("ana@example.com")).toBeInTheDocument();
    expect(within(panel).getByText("Signed in.")).toHaveAttribute("aria-live", "polite");

    await user.click(within(panel).getByRole("button", { name: "Sign out" }));
    expect(within(panel).getByRole("button", { name: "Sign out" })).toBeDisabled();
    expect(within(panel).getByText("Signing out…")).toBeInTheDocument();
    await settle(() => signOut.resolve(SIGNED_OUT));
    expect(within(panel).getByText("Anonymous mode")).toBeInTheDocument();
    expect(within(panel).getByText("Signed out.")).toBeInTheDocument();
    expect(within(panel).getByRole("button", { name: "Sign in" })).toBeEnabled();
  });

  test("signing in shows the progress line, then the failure in place of it", async () => {
    const login = deferred<string>();
    const user = renderShell({ sites: [], runs: [] }, { start_login: () => login.promise });
    await advance(0);
    await user.click(screen.getByRole("button", { name: "Sign in" }));

    const panel = screen.getByRole("region", { name: "Account" });
    expect(within(panel).getByRole("button", { name: "Opening sign in…" })).toBeDisabled();
    expect(within(panel).getByText("Complete sign in in your browser.")).toHaveAttribute("aria-live", "polite");

    await settle(() => login.reject({ type: "ServiceUnavailable", message: "" }));
    expect(within(panel).getByText("Service Unavailable")).toBeInTheDocument();
    expect(within(panel).queryByText("Complete sign in in your browser.")).not.toBeInTheDocument();
  });
});
