import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { DomainLookupResult } from "../../api/types";
import { advance, callsTo, deferred, mockCommands, settle, type CommandHandler } from "../../test/commands";
import { lookupResult } from "../../test/domainLookupFixtures";
import { DomainLookupDialog } from "./DomainLookupDialog";

vi.mock("../../api/invoke");

const TAKEN = lookupResult({
  domain: "shop.com",
  registration: {
    registrar: "Fake Registrar",
    created: "2001-02-03",
    updated: null,
    expires: "2030-01-01",
    statuses: [],
    handle: "  ",
  },
  dns_records: [{ record_type: "A", name: "shop.com", value: "192.0.2.1", ttl: 300 }],
  http_probes: [
    {
      url: "http://shop.com",
      reachable: true,
      status_code: 301,
      final_url: "https://shop.com/",
      server: "fixture",
    },
  ],
  signals: ["IPv4 (A): 192.0.2.1.", "Registrar: Fake Registrar."],
  warnings: [],
});

const AVAILABLE = lookupResult({
  domain: "free-name.io",
  claim_status: "LikelyAvailable",
  claim_summary: "No registry record and no DNS or HTTP footprint were detected. The name may still be available.",
  signals: [],
  warnings: ["Registry data was unavailable. Use DNS and HTTP signals before assuming availability."],
});

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

function renderDialog(initialDomain: string | undefined, handlers: Record<string, CommandHandler> = {}) {
  const onClose = vi.fn();
  mockCommands(handlers);
  render(<DomainLookupDialog initialDomain={initialDomain} onClose={onClose} />);
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  return { onClose, user };
}

const nameField = () => screen.getByRole("textbox", { name: "Name" });
const extensionSelect = () => screen.getByRole("combobox", { name: "Top-level domain" });
const inspectButton = () => screen.getByRole("button", { name: /^Inspect/ });
const level = (label: string) => screen.getByRole("checkbox", { name: label });
const summaryText = () => screen.getByRole("textbox", { name: "Summary text" }) as HTMLTextAreaElement;

describe("DomainLookupDialog", () => {
  test.each([
    ["shop.example.co.uk", "shopexampleco", "uk", null],
    ["brand.xyz", "brand", "custom", "xyz"],
    ["www.alpha.com", "alpha", "com", null],
  ])("opening with %j fills the name and the extension", (initial, name, extension, custom) => {
    renderDialog(initial);
    expect(nameField()).toHaveValue(name);
    expect(nameField()).toHaveFocus();
    expect(extensionSelect()).toHaveValue(extension);
    const customField = screen.queryByRole("textbox", { name: "Custom extension" });
    if (custom === null) expect(customField).toBeNull();
    else expect(customField).toHaveValue(custom);
  });

  test.each([undefined, "127.0.0.1", "[::1]"])("opening with %j leaves nothing to inspect", (initial) => {
    renderDialog(initial);
    expect(nameField()).toHaveValue("");
    expect(extensionSelect()).toHaveValue("com");
    expect(screen.getByTestId("composed-domain")).toHaveTextContent("name.extension");
    expect(inspectButton()).toBeDisabled();
    expect(screen.getByText("Enter a name and choose how much detail to load.")).toBeInTheDocument();
  });

  test("typing is filtered and the composed domain follows", async () => {
    const { user } = renderDialog("");
    await user.type(nameField(), "WWW.My Shop!-");
    expect(nameField()).toHaveValue("myshop-");
    await user.selectOptions(extensionSelect(), "custom");
    await user.type(screen.getByRole("textbox", { name: "Custom extension" }), "Shop.Ping");
    expect(screen.getByTestId("composed-domain")).toHaveTextContent("myshop.shopping");
  });

  test("Inspect sends the composed domain with the options of the levels and shows the report", async () => {
    const { user } = renderDialog("shop.com", { lookup_domain: () => TAKEN });
    await user.click(level("HTTP")); // ticks all four
    expect(["Signals", "Registry", "DNS", "HTTP"].map((label) => level(label).getAttribute("aria-checked"))).toEqual([
      "true",
      "true",
      "true",
      "true",
    ]);
    await user.click(inspectButton());
    await advance(0);

    expect(callsTo("lookup_domain")).toEqual([
      { input: "shop.com", options: { include_signals: true, include_full_dns: true, include_http: true } },
    ]);
    const banner = screen.getByTestId("claim-banner");
    expect(banner).toHaveTextContent("REGISTERED");
    expect(banner).toHaveTextContent("shop.com");
    expect(screen.queryByText("Notes")).toBeNull();
    expect(summaryText().value).toContain("Registry:\nRegistrar: Fake Registrar\nRegistered: 2001-02-03\nExpires: 2030-01-01\n");

    const registry = screen.getByRole("region", { name: "Registry" });
    expect(within(registry).getByText("Last updated").nextSibling).toHaveTextContent("—");
    expect(within(registry).getByText("Handle").nextSibling).toHaveTextContent("—");
    expect(within(registry).getByText("Statuses").nextSibling).toHaveTextContent("—");
    const dns = screen.getByRole("region", { name: "DNS records" });
    expect(dns).toHaveTextContent("Ashop.comTTL 300s192.0.2.1");
    const http = screen.getByRole("region", { name: "HTTP reachability" });
    expect(http).toHaveTextContent("http://shop.com301Redirects to https://shop.com/Server: fixture");
  });

  test("unticking Signals asks for the registry alone; panels and summary follow the selection", async () => {
    const { user } = renderDialog("free-name.io", { lookup_domain: () => AVAILABLE });
    await user.click(level("Signals"));
    expect(level("Signals")).toHaveAttribute("aria-checked", "false");
    await user.click(inspectButton());
    await advance(0);

    expect(callsTo("lookup_domain")[0].options).toEqual({
      include_signals: false,
      include_full_dns: false,
      include_http: false,
    });
    expect(screen.getByTestId("claim-banner")).toHaveTextContent("LIKELY AVAILABLE");
    expect(screen.getByText("Notes")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Key signals" })).toBeNull();

    // An edit of the summary is replaced when the selection changes.
    fireEvent.change(summaryText(), { target: { value: "my own words" } });
    expect(summaryText()).toHaveValue("my own words");
    await user.click(level("DNS"));
    expect(summaryText().value).toMatch(/^free-name\.io — Likely available\n/);
    expect(screen.getByRole("region", { name: "Key signals" })).toHaveTextContent("No notable signals were detected.");
    expect(screen.getByRole("region", { name: "DNS records" })).toHaveTextContent("No public DNS answers were returned.");
    expect(screen.getByText(/More detail is selected than the last inspection loaded/)).toBeInTheDocument();
  });

  test("a failed lookup shows the command's message and drops the previous result", async () => {
    let reply: () => unknown = () => TAKEN;
    const { user } = renderDialog("shop.com", { lookup_domain: () => reply() });
    await user.click(inspectButton());
    await advance(0);
    expect(screen.getByTestId("claim-banner")).toBeInTheDocument();

    reply = () => {
      throw { type: "InvalidUrl", message: "Enter a valid domain like example.com." };
    };
    await user.click(inspectButton());
    await advance(0);
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a valid domain like example.com.");
    expect(screen.queryByTestId("claim-banner")).toBeNull();
  });

  test("while a lookup runs nothing closes the dialog or changes the form", async () => {
    const pending = deferred<DomainLookupResult>();
    const { user, onClose } = renderDialog("shop.com", { lookup_domain: () => pending.promise });
    await user.click(inspectButton());

    expect(screen.getByRole("button", { name: "Inspecting…" })).toBeDisabled();
    expect(screen.getByTestId("lookup-loading")).toBeInTheDocument();
    expect(nameField()).toBeDisabled();
    expect(extensionSelect()).toBeDisabled();
    expect(level("DNS")).toBeDisabled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByTestId("modal-backdrop"));
    expect(screen.getByRole("button", { name: "Close" })).toBeDisabled();
    expect(onClose).not.toHaveBeenCalled();

    await settle(() => pending.resolve(TAKEN));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("Copy writes the summary on the press and says so for two seconds; a refusal shows why", async () => {
    const { user } = renderDialog("shop.com", { lookup_domain: () => TAKEN });
    // After user-event's set-up, which puts a clipboard stub of its own in place.
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await user.click(inspectButton());
    await advance(0);
    expect(writeText).not.toHaveBeenCalled();

    await user.click(screen.getByRole("button", { name: "Copy" }));
    await advance(0);
    expect(writeText).toHaveBeenCalledWith(summaryText().value);
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    await advance(1999);
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    await advance(1);
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();

    writeText.mockRejectedValueOnce(new DOMException("Write permission denied.", "NotAllowedError"));
    await user.click(screen.getByRole("button", { name: "Copy" }));
    await advance(0);
    expect(screen.getByRole("alert")).toHaveTextContent("Write permission denied.");

    fireEvent.change(summaryText(), { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Copy" })).toBeDisabled();
  });
});
