import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchChromium, startZelqor } from "../support.mjs";

let zelqor;
let browser;

before(async () => {
  zelqor = await startZelqor();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await zelqor?.stop();
});

test("the page loads from zelqor --serve and shows the governor's reply", async () => {
  const page = await browser.newPage();
  await page.goto(zelqor.pageUrl);
  const governor = page.getByTestId("governor");
  await governor.getByText("Full speed").waitFor();
  assert.match(await governor.locator("..").getAttribute("title"), /^Mode: Polite · \d+ inference threads$/);
  await page.close();
});

test("a page without the token has its calls refused by the server", async () => {
  const page = await browser.newPage();
  const refused = page.waitForResponse((response) => response.url().endsWith("/ipc/get_governor_state"));
  await page.goto(zelqor.origin + "/");
  const response = await refused;
  assert.equal(response.status(), 403);
  assert.deepEqual(await response.json(), { ok: false, error: "missing or wrong token" });
  assert.equal(await page.getByTestId("governor").textContent(), "Governor unavailable");
  await page.close();
});
