// A user looks domains up from the sidebar's "Domain lookup": a taken name, a likely available one
// and a name the native side refuses, against a fake resolver and registry on 127.0.0.1.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startFakeLookupServices, TAKEN_REGISTRATIONS, TAKEN_ZONES } from "../fake-lookup-services.mjs";
import { launchChromium, startZelqor } from "../support.mjs";

let fakes;
let zelqor;
let browser;

before(async () => {
  fakes = await startFakeLookupServices({ zones: TAKEN_ZONES, registrations: TAKEN_REGISTRATIONS });
  zelqor = await startZelqor({ env: fakes.env });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await zelqor?.stop();
  await fakes?.close();
});

async function openDialog(page) {
  await page.goto(zelqor.pageUrl);
  await page.getByRole("button", { name: "Domain lookup" }).click();
  const dialog = page.getByRole("dialog", { name: "Check a domain name" });
  await dialog.waitFor();
  return dialog;
}

async function inspect(dialog, name, extension) {
  await dialog.getByRole("textbox", { name: "Name" }).fill(name);
  await dialog.getByRole("combobox", { name: "Top-level domain" }).selectOption("custom");
  await dialog.getByRole("textbox", { name: "Custom extension" }).fill(extension);
  await dialog.getByRole("button", { name: "Inspect" }).click();
}

test("a taken name shows its registry record, records and a summary the user copies", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: zelqor.origin });
  const page = await context.newPage();
  const dialog = await openDialog(page);

  await dialog.getByRole("checkbox", { name: "DNS" }).click();
  await inspect(dialog, "taken", "test");
  const banner = dialog.getByTestId("claim-banner");
  await banner.getByText("REGISTERED").waitFor();
  assert.match(await banner.textContent(), /taken\.test/);

  const registry = dialog.getByRole("region", { name: "Registry" });
  assert.match(await registry.textContent(), /RegistrarFixture Registrar, Inc\./);
  assert.match(await registry.textContent(), /Registered2004-05-06/);
  assert.match(await registry.textContent(), /StatusesClient transfer prohibited, Server Delete Prohibited/);
  const records = dialog.getByRole("region", { name: "DNS records" });
  assert.match(await records.textContent(), /CNAMEwww\.taken\.testTTL 300staken\.test\./);
  const signals = dialog.getByRole("region", { name: "Key signals" });
  assert.match(await signals.textContent(), /Nameservers: ns1\.fake-dns\.test, ns2\.fake-dns\.test\./);
  assert.match(await signals.textContent(), /TXT includes SPF — outbound mail policy is declared\./);

  // Full DNS: seven questions for the name and seven for its www name.
  assert.equal(fakes.requests.filter((target) => target.startsWith("/dns-query?")).length, 14);

  await dialog.getByRole("button", { name: "Copy" }).click();
  await dialog.getByRole("button", { name: "Copied" }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(copied.startsWith("taken.test — Registered\n"), copied);
  assert.match(copied, /\nDNS:\nA taken\.test -> 192\.0\.2\.10\n/);
  await context.close();
});

test("an unknown name reads likely available, and input the native side refuses shows its message", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const dialog = await openDialog(page);

  await inspect(dialog, "fresh-idea", "test");
  await dialog.getByTestId("claim-banner").getByText("LIKELY AVAILABLE").waitFor();
  assert.match(
    await dialog.textContent(),
    /Likely available is not a guarantee\. Confirm with an authoritative source before acting\./,
  );

  await inspect(dialog, "a".repeat(64), "test");
  const alert = dialog.getByRole("alert");
  await alert.waitFor();
  assert.equal(await alert.textContent(), "Enter a valid domain like example.com.");
  assert.equal(await dialog.getByTestId("claim-banner").count(), 0);

  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await page.close();
});
