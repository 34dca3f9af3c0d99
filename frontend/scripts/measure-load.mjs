// Measures the built page: script and style sizes, and the time from navigation start to the first
// rendered view in headless Chromium (Debian's /usr/bin/chromium, never a downloaded browser).
// The page is served from dist/ on 127.0.0.1 with the replies of an empty workspace.
// Usage: npm run build && node scripts/measure-load.mjs [runs]
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { loadavg, tmpdir } from "node:os";
import { extname, join } from "node:path";
import { brotliCompressSync } from "node:zlib";
import { chromium } from "playwright-core";

const dist = new URL("../dist/", import.meta.url).pathname;
const runs = Number(process.argv[2] ?? 5);
const CONTENT_TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };
const EMPTY_WORKSPACE = {
  list_sites: [],
  get_auth_session: { authenticated: false, configured: false, email: null, groups: [] },
  get_governor_state: { mode: "Polite", status: "FullSpeed", inference_threads: 6, crawl_concurrency: 4 },
};

function assetSizes() {
  const assets = join(dist, "assets");
  return readdirSync(assets).map((name) => {
    const bytes = readFileSync(join(assets, name));
    return { name, bytes: statSync(join(assets, name)).size, brotli: brotliCompressSync(bytes).length };
  });
}

function serve() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path.startsWith("/ipc/")) {
      const command = decodeURIComponent(path.slice(5));
      const known = command in EMPTY_WORKSPACE;
      const envelope = known
        ? { ok: true, value: EMPTY_WORKSPACE[command] }
        : { ok: false, error: `Command ${command} not found` };
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(envelope));
      return;
    }
    const file = path === "/" ? "index.html" : path.slice(1);
    try {
      const body = readFileSync(join(dist, file));
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Runs in the page before its script: notes when #root first gets content.
function watchFirstView() {
  const observer = new MutationObserver(() => {
    const root = document.getElementById("root");
    if (root && root.childElementCount > 0) {
      window.__firstViewMs = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await serve();
const address = `http://127.0.0.1:${server.address().port}/`;
const timings = [];
for (let run = 0; run < runs; run += 1) {
  const profile = mkdtempSync(join(tmpdir(), "zelqor-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = await context.newPage();
  await page.addInitScript(watchFirstView);
  // The first load of a fresh profile, then a reload with the browser's caches warm.
  const firstViewOf = async (load) => {
    await load();
    await page.waitForFunction(() => window.__firstViewMs !== undefined);
    await page.getByRole("button", { name: "Audit your first site" }).waitFor();
    return page.evaluate(() => window.__firstViewMs);
  };
  timings.push({
    cold: await firstViewOf(() => page.goto(`${address}#token=measure`)),
    warm: await firstViewOf(() => page.reload()),
  });
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
server.close();

for (const asset of assetSizes()) console.log(`${asset.name}: ${asset.bytes} bytes (${asset.brotli} with Brotli)`);
for (const kind of ["cold", "warm"]) {
  const values = timings.map((timing) => timing[kind]);
  console.log(
    `first rendered view, ${kind}: median ${median(values).toFixed(1)} ms after navigation start` +
      ` (${values.map((value) => value.toFixed(0)).join(", ")})`,
  );
}
// The figure depends on how busy the machine is; say so next to it.
console.log(`load average during the runs: ${loadavg().map((value) => value.toFixed(1)).join(" ")}`);
