// A new user's first audit: the welcome view, the new-audit dialog, a single-page audit of a
// fixture site on 127.0.0.1, and the new run shown in its site's workspace and in the sidebar.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launchChromium, startZelqor } from "../support.mjs";

const FIXTURE_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Fixture bakery</title>
<meta name="description" content="Fresh bread every morning in the old town."></head>
<body><h1>Fixture bakery</h1><p>Bread and cakes baked daily.</p><a href="/about">About us</a></body></html>`;

let fixture;
let fixtureUrl;
let zelqor;
let browser;

before(async () => {
  fixture = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(FIXTURE_PAGE);
  });
  await new Promise((resolve) => fixture.listen(0, "127.0.0.1", resolve));
  fixtureUrl = `http://127.0.0.1:${fixture.address().port}/`;
  zelqor = await startZelqor();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await zelqor?.stop();
  await new Promise((resolve) => (fixture ? fixture.close(resolve) : resolve()));
});

test("a single-page audit started from the welcome view lands on the new run", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(zelqor.pageUrl);

  await page.getByText("One workspace for search health").waitFor();
  const sidebar = page.getByRole("complementary", { name: "Sites" });
  await sidebar.getByText("No sites yet").waitFor();
  await page.getByRole("button", { name: "Audit your first site" }).click();

  const dialog = page.getByRole("dialog");
  await dialog.getByText("Add or re-audit a site").waitFor();
  await dialog.getByLabel("Website URL").fill(fixtureUrl);
  await dialog.getByRole("button", { name: /Single page/ }).click();
  await dialog.getByRole("button", { name: "Run page audit" }).click();

  // The workspace of the new site opens on the new run, and the sidebar lists the site.
  const workspace = page.getByTestId("workspace-content");
  await page.getByRole("heading", { name: "127.0.0.1" }).waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="workspace-content"]')?.dataset.runId === "1");
  assert.equal(await workspace.getAttribute("data-run-id"), "1");
  const siteRow = sidebar.getByRole("button", { name: /127\.0\.0\.1/ });
  await siteRow.waitFor();
  assert.match(await siteRow.textContent(), /1 audit/);
  assert.equal(await siteRow.getAttribute("aria-current"), "true");

  // The audit finishes on its own; the site's badge follows the polled status.
  await page.getByText("Ready", { exact: true }).waitFor();
  await page.close();
});
