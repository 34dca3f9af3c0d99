// The run report, the history tab, the action plan copy and the pages inventory, over the real
// program and a fixture site on 127.0.0.1: what a user sees after single-page audits and a site
// crawl.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { closedAddress, startFixtureSite } from "../fixture-site.mjs";
import { launchChromium, startZelqor } from "../support.mjs";

let site;
let zelqor;
let browser;
let context;
let page;

before(async () => {
  site = await startFixtureSite();
  zelqor = await startZelqor();
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: zelqor.origin });
  page = await context.newPage();
  await page.goto(zelqor.pageUrl);
  await page.getByText("One workspace for search health").waitFor();
});

after(async () => {
  await context?.close();
  await browser?.close();
  await zelqor?.stop();
  await site?.close();
});

const banner = () => page.getByTestId("run-status-banner");

async function startAudit(url, { scope = "page", budget } = {}) {
  await page.getByRole("complementary", { name: "Sites" }).getByRole("button", { name: /New audit/ }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Website URL").fill(url);
  if (scope === "page") await dialog.getByRole("button", { name: /Single page/ }).click();
  if (budget) await dialog.getByRole("combobox").selectOption(String(budget));
  await dialog.getByRole("button", { name: scope === "page" ? "Run page audit" : "Run site audit" }).click();
  await dialog.waitFor({ state: "detached" });
}

async function overallScore() {
  const ring = page.locator('[data-testid="score-ring"][data-label="Overall"]');
  return Number((await ring.textContent()).replace("Overall", ""));
}

// What is wrong with a finding card's header as drawn: an item (severity, category, title, tag,
// page URL) that overlaps another or sticks out of the card.
function cardHeaderFaults(card) {
  return card.evaluate((element) => {
    const items = [...element.querySelectorAll(":scope > div:first-child > button > span, :scope > div:first-child > span")];
    const frame = element.getBoundingClientRect();
    const boxes = items.map((item) => item.getBoundingClientRect());
    const faults = [];
    const name = (index) => JSON.stringify(items[index].textContent);
    boxes.forEach((box, i) => {
      if (box.left < frame.left - 0.5 || box.right > frame.right + 0.5) faults.push(`${name(i)} leaves the card`);
      for (let j = i + 1; j < boxes.length; j += 1) {
        const other = boxes[j];
        const apart = box.right <= other.left + 0.5 || other.right <= box.left + 0.5 || box.bottom <= other.top + 0.5 || other.bottom <= box.top + 0.5;
        if (!apart) faults.push(`${name(i)} overlaps ${name(j)}`);
      }
    });
    return faults;
  });
}

test("a failed audit shows its cause in the banner, with no scores", async () => {
  await startAudit(await closedAddress());
  await banner().getByText(/^Failed: \S/).waitFor();
  assert.equal(await page.getByRole("button", { name: "Cancel" }).count(), 0);
  const rings = await page.getByTestId("score-ring").allTextContents();
  assert.deepEqual(rings, ["—SEO", "—AEO", "—Generative", "—Local", "—Overall"]);
  await page.getByText("Findings appear here as the audit runs.").waitFor();
});

test("a site crawl of a closed port ends failed, with the fetch error in the banner", async () => {
  await startAudit(await closedAddress(), { scope: "site" });
  await banner().getByText(/^Failed: Crawl error: Network error: \S/).waitFor();
  assert.equal(await banner().getByText("Audit complete").count(), 0);
  const rings = await page.getByTestId("score-ring").allTextContents();
  assert.deepEqual(rings, ["—SEO", "—AEO", "—Generative", "—Local", "—Overall"]);
});

test("a single-page audit reads as a report: rings, page evidence and finding cards", async () => {
  await startAudit(site.url);
  await banner().getByText(`Audit complete — ${site.url}`).waitFor();
  const overall = await overallScore();
  assert.ok(overall >= 0 && overall <= 100, `overall ${overall}`);
  await page.getByRole("region", { name: "Evidence" }).getByText("Page evidence").waitFor();
  await page.getByRole("region", { name: "Path to 90+" }).waitFor();

  const cards = page.getByTestId("finding-card");
  assert.ok((await cards.count()) > 0, "the fixture page has findings");
  await cards.first().click();
  await cards.first().getByText("Why it matters").waitFor();
  await cards.first().getByText("Verify").waitFor();
});

test("a second audit of the same page shows in History with its change against the first", async () => {
  const first = await overallScore();
  site.setHomeDescription("");
  await page.getByRole("button", { name: "Run new audit" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: /Single page/ }).click();
  await dialog.getByRole("button", { name: "Run page audit" }).click();
  await dialog.waitFor({ state: "detached" });
  await banner().getByText("Audit complete").waitFor();
  const second = await overallScore();

  await page.getByRole("tab", { name: /History 2/ }).click();
  const rows = page.getByTestId("history-table").getByRole("button");
  assert.equal(await rows.count(), 2);
  const newest = rows.first();
  // The run list is reloaded every 1.5 s while a run is unfinished: it may still hold the new run
  // as running when the report already shows it done.
  await newest.getByText("Complete").waitFor();
  assert.match(await newest.textContent(), /Run #\d+ · Single page/);
  const delta = second - first;
  const expected = delta > 0 ? `+${delta}` : String(delta);
  assert.match(await newest.textContent(), new RegExp(`ALL ${second}${expected.replace("+", "\\+")}›$`));
  assert.match(await rows.nth(1).textContent(), new RegExp(`ALL ${first}›$`));
  // As drawn, each score chip reads its label, a blank and its score.
  assert.match(await newest.innerText(), /^SEO \d+$/m);

  // Picking the older run opens its report.
  await rows.nth(1).click();
  await page.getByRole("tab", { name: /^Overview/ }).and(page.locator('[aria-selected="true"]')).waitFor();
  assert.equal(await overallScore(), first);
});

test("Copy all puts the action plan on the clipboard, exactly as shown", async () => {
  await page.getByRole("button", { name: "Copy actions" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Optional header").fill("repo: bakery-site");
  await dialog.getByRole("button", { name: "Copy all" }).click();
  await dialog.getByRole("button", { name: "Copied" }).waitFor();
  const shown = await dialog.getByLabel("Editable agent instructions").inputValue();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, shown);
  assert.match(copied, /^repo: bakery-site\n\nZelqor action plan\n=+\n\nAUDIT CONTEXT\nRun: #\d+\n/);
  assert.ok(copied.endsWith("\n") && !copied.endsWith("\n\n"));
  await dialog.getByRole("button", { name: "Close" }).click();
});

test("a site crawl: site evidence, then every page in the Pages tab, sorted and inspected", async () => {
  await startAudit(site.url, { scope: "site", budget: 25 });
  await banner().getByText("Audit complete").waitFor({ timeout: 60_000 });
  const evidence = page.getByRole("region", { name: "Evidence" });
  await evidence.getByText("Site evidence").waitFor();
  await evidence.getByText("Sitemap alignment").waitFor();
  assert.ok((await page.getByTestId("finding-card").count()) > 0);

  await page.getByRole("tab", { name: /Page ZELQ/ }).click();
  const rows = page.getByTestId("page-row");
  await rows.first().waitFor();
  // Five linked pages and the broken link.
  assert.equal(await rows.count(), 6);
  await page.getByTestId("pages-count").getByText("Showing 6 of 6 captured pages").waitFor();

  await page.getByTestId("page-table-header").getByRole("button", { name: "SEO" }).click();
  await page.getByTestId("page-table-header").getByRole("button", { name: "SEO ↓" }).waitFor();
  const seo = await rows.evaluateAll((elements) => elements.map((row) => row.children[2].textContent));
  const scored = seo.filter((text) => text !== "—").map(Number);
  assert.deepEqual(scored, [...scored].sort((a, b) => b - a));
  assert.deepEqual(seo.slice(scored.length), seo.slice(scored.length).map(() => "—"), "unscored rows last");

  // In the 66 px Response column the label gives way to the direction arrow, never the arrow.
  const header = page.getByTestId("page-table-header");
  await header.getByRole("button", { name: "Response" }).click();
  await header.getByRole("button", { name: "Response ↓" }).waitFor();
  const overflowing = await header.getByRole("button").evaluateAll((buttons) =>
    buttons.filter((button) => button.scrollWidth > button.clientWidth).map((button) => button.textContent),
  );
  assert.deepEqual(overflowing, []);

  // The contact page has a finding for its image without alternative text.
  const contact = rows.filter({ hasText: "/contact" });
  await contact.click();
  const scorecard = page.getByTestId("page-scorecard");
  await scorecard.getByText("/contact", { exact: true }).waitFor();
  await scorecard.getByTestId("finding-card").first().waitFor();
  assert.match(await scorecard.textContent(), /Images are missing alternative text/);
  // The scorecard's column is narrow: breakdown labels and finding card headers wrap instead of
  // being cut or overlapping.
  const cutLabels = await scorecard.getByTestId("breakdown-row").evaluateAll((rows) =>
    rows.map((row) => row.firstElementChild).filter((label) => label.scrollWidth > label.clientWidth).map((label) => label.textContent),
  );
  assert.deepEqual(cutLabels, []);
  for (const card of await scorecard.getByTestId("finding-card").all()) assert.deepEqual(await cardHeaderFaults(card), []);

  const missing = rows.filter({ hasText: "/moved-away" });
  await missing.click();
  await scorecard.getByText("Unavailable").waitFor();
  await scorecard.getByText(/The captured response returned HTTP 404\./).waitFor();
});

test("on a narrow window a finding card's page URL goes under its title, which keeps the width", async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await page.getByRole("tab", { name: /^Overview/ }).click();
  const card = page.getByTestId("finding-card").first();
  await card.waitFor();
  assert.deepEqual(await cardHeaderFaults(card), []);
  const [title, url] = await card.evaluate((element) =>
    [element.querySelector("button > span:nth-child(3)"), element.querySelector(":scope > div:first-child > span")].map((item) => {
      const box = item.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, width: box.width };
    }),
  );
  assert.ok(url.top >= title.bottom, `URL at ${url.top}, title ends at ${title.bottom}`);
  const cardWidth = await card.evaluate((element) => element.clientWidth);
  assert.ok(title.width > cardWidth * 0.8, `title ${title.width} px wide in a card of ${cardWidth} px`);
});
