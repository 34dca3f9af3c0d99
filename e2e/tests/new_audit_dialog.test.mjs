// The new-audit dialog in a real layout: where a long start error goes, and when it goes away.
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

// An error that echoes a long address wraps inside the dialog and scrolls in its own box above
// the footer, which stays inside the dialog with its buttons; emptying the URL field clears it.
test("a long start error stays inside the dialog above its footer and clears with the URL", async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const message = `Invalid URL: http://${"x".repeat(4000)}.test/`;
  await page.route("**/ipc/start_audit", (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({ ok: false, error: { type: "InvalidUrl", message } }),
    }),
  );
  await page.goto(zelqor.pageUrl);
  await page.getByRole("button", { name: "Audit your first site" }).click();

  const dialog = page.getByRole("dialog");
  const urlField = dialog.getByLabel("Website URL");
  await urlField.fill("example.com");
  await dialog.getByRole("button", { name: "Run site audit" }).click();
  const alert = dialog.getByRole("alert");
  await alert.waitFor();
  assert.equal(await alert.textContent(), message);

  const panel = await dialog.boundingBox();
  const box = await alert.boundingBox();
  const cancel = await dialog.getByRole("button", { name: "Cancel" }).boundingBox();
  const submit = await dialog.getByRole("button", { name: "Run site audit" }).boundingBox();
  const panelBottom = panel.y + panel.height;
  assert.ok(box.x >= panel.x && box.x + box.width <= panel.x + panel.width, "the error is wider than the dialog");
  assert.ok(box.y + box.height <= cancel.y, "the error reaches under the footer");
  for (const button of [cancel, submit]) {
    assert.ok(button.y + button.height <= panelBottom, "a footer button is cut off by the dialog's edge");
  }
  const overflow = await alert.evaluate((element) => ({
    sideways: element.scrollWidth > element.clientWidth,
    scrolls: element.scrollHeight > element.clientHeight,
  }));
  assert.deepEqual(overflow, { sideways: false, scrolls: true });

  await urlField.fill("");
  await alert.waitFor({ state: "detached", timeout: 30_000 });
  await page.close();
});
