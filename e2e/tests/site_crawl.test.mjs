// A site crawl started from the new-audit dialog: a small fixture site on 127.0.0.1 with
// robots.txt, a sitemap, a redirect, a refused page and a 404 is crawled, analysed and stored,
// and the run passes through its progress texts to done.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launchChromium, startZelqor } from "../support.mjs";

const page = (title, links, text = "") =>
  `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head>` +
  `<body><h1>${title}</h1><p>${text}</p>${links.map((href) => `<a href="${href}">${href}</a>`).join("")}</body></html>`;

const SITE = {
  "/": page("Fixture shop", ["/about", "/products", "/private/admin", "/missing"], "Tools and parts for the workshop."),
  "/about/": page("About the shop", ["/", "/products"], "A family business since 1990."),
  "/products": page("Products", ["/", "/products/saw", "/products/drill"], "Everything we sell."),
  "/products/saw": page("Saw", ["/products"], "A sharp saw."),
  "/products/drill": page("Drill", ["/products"], "A strong drill."),
  "/only-in-sitemap": page("Opening hours", ["/"], "Open every weekday."),
};

let fixture;
let origin;
let zelqor;
let browser;

before(async () => {
  fixture = createServer((request, response) => {
    const path = request.url;
    if (path === "/robots.txt") {
      response.writeHead(200, { "Content-Type": "text/plain" });
      response.end(`User-agent: *\nDisallow: /private\nSitemap: ${origin}/sitemap.xml\n`);
    } else if (path === "/sitemap.xml") {
      response.writeHead(200, { "Content-Type": "application/xml" });
      response.end(
        `<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">` +
          `<url><loc>${origin}/</loc></url><url><loc>/about/</loc></url><url><loc>/only-in-sitemap</loc></url>` +
          `</urlset>`,
      );
    } else if (path === "/about") {
      response.writeHead(301, { Location: "/about/" });
      response.end();
    } else if (SITE[path]) {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(SITE[path]);
    } else {
      response.writeHead(404, { "Content-Type": "text/html" });
      response.end("<h1>Not found</h1>");
    }
  });
  await new Promise((resolve) => fixture.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${fixture.address().port}`;
  zelqor = await startZelqor();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await zelqor?.stop();
  await new Promise((resolve) => (fixture ? fixture.close(resolve) : resolve()));
});

// One command through the page server, as the page sends it.
async function call(command, args) {
  const response = await fetch(`${zelqor.origin}/ipc/${command}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zelqor-Token": zelqor.token },
    body: JSON.stringify(args),
  });
  const reply = await response.json();
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.value;
}

const statusName = (status) => (typeof status === "string" ? status : Object.keys(status)[0]);

test("a site crawl started from the new-audit dialog reaches done", async () => {
  const tab = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await tab.goto(zelqor.pageUrl);
  await tab.getByRole("button", { name: "Audit your first site" }).click();
  const dialog = tab.getByRole("dialog");
  await dialog.getByLabel("Website URL").fill(`${origin}/`);
  await dialog.getByRole("button", { name: /Site evidence/ }).click();
  await dialog.getByRole("button", { name: "Run site audit" }).click();
  await tab.waitForFunction(() => document.querySelector('[data-testid="workspace-content"]')?.dataset.runId === "1");

  // Follow the run as the page does, keeping each status seen; the deadline fails a stuck run.
  const seen = [];
  let run;
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    run = await call("get_run", { runId: 1 });
    const name = statusName(run.status);
    if (seen.at(-1) !== name) seen.push(name);
    if (name === "Done" || name === "Failed" || name === "Cancelled") break;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.equal(statusName(run.status), "Done", JSON.stringify(run));
  assert.deepEqual(run.mode, { SiteCrawl: { max_pages: 50 } });
  assert.ok(seen.includes("Crawling"), `statuses seen: ${seen}`);
  const order = ["Pending", "Crawling", "Analyzing", "Scoring", "Done"];
  assert.deepEqual(
    seen,
    order.filter((name) => seen.includes(name)),
    `statuses in order: ${seen}`,
  );
  for (const score of ["seo", "generative", "aeo", "overall"]) {
    assert.equal(typeof run.scores[score], "number", JSON.stringify(run.scores));
  }

  // The page shows the finished run too.
  await tab.getByText("Ready", { exact: true }).waitFor();
  const sites = await call("list_sites", {});
  assert.equal(sites.length, 1);
  assert.equal(statusName(sites[0].latest_status), "Done");
  await tab.close();
});
