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
  await assert.doesNotReject(page.getByRole("heading", { name: "Zelqor" }).waitFor());
  const governor = page.getByTestId("governor");
  await governor.waitFor();
  assert.match(await governor.textContent(), /^Polite · FullSpeed · \d+ threads · [24] crawl workers$/);
  await page.close();
});

test("a page without the token gets the server's refusal, not a reply", async () => {
  const page = await browser.newPage();
  await page.goto(zelqor.origin + "/");
  const alert = page.getByRole("alert");
  await alert.waitFor();
  assert.equal(await alert.textContent(), "missing or wrong token");
  await page.close();
});
