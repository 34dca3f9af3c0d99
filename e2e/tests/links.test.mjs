// Link intelligence as a new user meets it: audit a fixture site on 127.0.0.1, check a known
// referring page on 127.0.0.2 and see it listed, see a refused check's cause, and run a discovery
// to its end (the real address policy keeps it off the loopback sites the audit cited).
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launchChromium, startZelqor } from "../support.mjs";

let site;
let siteUrl;
let referrer;
let referrerUrl;
let zelqor;
let browser;

function listen(server, host) {
  return new Promise((resolve) => server.listen(0, host, resolve));
}

before(async () => {
  referrer = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<!doctype html><title>Local guide</title><p>Our pick:
      <a href="${siteUrl}">Fixture <b>bakery</b></a></p>`);
  });
  await listen(referrer, "127.0.0.2");
  referrerUrl = `http://127.0.0.2:${referrer.address().port}/guide`;

  site = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<!doctype html><html lang="en"><head><title>Fixture bakery</title></head>
      <body><h1>Fixture bakery</h1><a href="${referrerUrl}">As seen in the local guide</a></body></html>`);
  });
  await listen(site, "127.0.0.1");
  siteUrl = `http://127.0.0.1:${site.address().port}/`;

  zelqor = await startZelqor();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await zelqor?.stop();
  for (const server of [site, referrer]) await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

test("a checked referring page is listed, a refused one says why, and a discovery runs to its end", async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(zelqor.pageUrl);

  await page.getByRole("button", { name: "Audit your first site" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Website URL").fill(siteUrl);
  await dialog.getByRole("button", { name: /Single page/ }).click();
  await dialog.getByRole("button", { name: "Run page audit" }).click();
  await page.getByText("Ready", { exact: true }).waitFor();

  await page.getByRole("tab", { name: /Link intelligence/ }).click();
  await page.getByText("No backlink sources checked").waitFor();

  const field = page.getByRole("textbox", { name: "Referring page URL" });
  await field.fill(referrerUrl);
  await page.getByRole("button", { name: "Check source" }).click();
  const row = page.getByTestId("backlink-row");
  await row.waitFor();
  assert.match(await row.textContent(), /127\.0\.0\.2/);
  assert.match(await row.textContent(), /Live/);
  assert.match(await row.textContent(), /Anchor: “Fixture bakery”/);
  assert.match(await row.textContent(), /Manual/);
  assert.equal(await field.inputValue(), "");
  const verified = page.getByTestId("link-stat").filter({ hasText: "Verified backlinks" });
  assert.match(await verified.textContent(), /11 sources checked/);

  await field.fill(`${siteUrl}blog`);
  await page.getByRole("button", { name: "Check source" }).click();
  await page.getByRole("alert").filter({ hasText: "A backlink source must be on a different domain." }).waitFor();
  assert.equal(await field.inputValue(), `${siteUrl}blog`);

  await page.getByRole("button", { name: "Build index" }).click();
  await page
    .getByText(
      "Bounded local discovery complete. Coverage reflects the explored citation and entity graph, not the entire public web.",
    )
    .waitFor();
  await page.getByRole("button", { name: "Refresh index" }).waitFor();
  await page.close();
});
