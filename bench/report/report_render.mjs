// node report_render.mjs <program>: builds a workspace with one finished 1000-page site crawl
// holding 20,000 findings (make_workspace.py), serves it with the program, and times in headless
// Chromium (Debian's, through the browser tests' playwright-core):
//   - report: from the press on the big site to its report rendered (cards, Path to 90+, evidence);
//   - pages:  from the press on the Pages tab to the table and the scorecard rendered;
//   - sort:   from a press on the "All" header to the re-sorted rows rendered;
//   - export: from the press on "Copy actions" to the dialog's first render, and to its text (all
//             20,000 actions) in the text area.
// Each time is taken inside the page, from just before the click to the frame after the DOM holds
// the result. With ZELQOR_REFERENCE_BIN set, the same figures follow for that program (a build of
// another commit) on the same workspace and browser.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../e2e/package.json"));
const { chromium } = require("playwright-core");

const program = process.argv[2];
const rounds = Number(process.env.REPORT_BENCH_ROUNDS ?? 9);
const ADDRESS = /^(http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+)$/m;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function start(dataHome, binary = program) {
  const child = spawn(binary, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_COLOR: "1", ZELQ_AUDIT_LOG: "warn" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  const pageUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no address printed")), 15000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = ADDRESS.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`exited with ${code}`)));
  });
  child.removeAllListeners("exit");
  return { pageUrl, stop: () => new Promise((resolve) => (child.once("exit", resolve), child.kill("SIGTERM"))) };
}

// Runs in the page: presses `selector`'s element (or the one whose text is `text`) and resolves
// with the milliseconds until `done()` holds, measured to the next frame.
async function timePress({ selector, text, done }) {
  const ready = new Function(`return (${done})();`);
  const target = [...document.querySelectorAll(selector)].find((el) => text === undefined || el.textContent.includes(text));
  if (!target) throw new Error(`nothing to press: ${selector} ${text ?? ""}`);
  const started = performance.now();
  target.click();
  await new Promise((resolve, reject) => {
    const deadline = setTimeout(() => reject(new Error(`not rendered: ${done}`)), 30000);
    const check = () => {
      if (ready()) {
        clearTimeout(deadline);
        requestAnimationFrame(() => resolve());
        return true;
      }
      return false;
    };
    if (check()) return;
    const observer = new MutationObserver(() => check() && observer.disconnect());
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  });
  return performance.now() - started;
}

const REPORT_DONE = `() => document.querySelectorAll('[data-testid="finding-card"]').length >= 100 &&
  document.querySelector('[aria-label="Path to 90+"]') !== null &&
  document.querySelector('[aria-label="Evidence"]') !== null`;
const SMALL_DONE = `() => document.querySelector('[data-testid="run-status-banner"]')?.textContent.includes("small.example")`;
const EXPORT_SHOWN = `() => document.querySelector('[role="dialog"] [aria-label="Editable agent instructions"]') !== null`;
const EXPORT_FILLED = `() => (document.querySelector('[role="dialog"] [aria-label="Editable agent instructions"]')?.value.length ?? 0) > 1000000`;
const PAGES_DONE = `() => document.querySelectorAll('[data-testid="page-row"]').length > 0 &&
  document.querySelector('[data-testid="page-scorecard"]') !== null`;

const reference = process.env.ZELQOR_REFERENCE_BIN;
const dataHome = mkdtempSync(path.join(tmpdir(), "zelqor-report-bench-"));
try {
  await (await start(dataHome)).stop();
  const made = execFileSync("python3", [path.join(here, "make_workspace.py"), path.join(dataHome, "app.zelqor.desktop", "zelq_audit.db")]);
  process.stdout.write(`workspace: ${made}`);

  const browser = await chromium.launch({
    executablePath: process.env.ZELQOR_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: false,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  for (const [label, binary] of [["this build", program], ["reference", reference]]) {
    if (!binary) continue;
    console.log(`${label}: ${binary}`);
    await measure(browser, binary);
  }
  await browser.close();
} finally {
  rmSync(dataHome, { recursive: true, force: true });
}

async function measure(browser, binary) {
  const zelqor = await start(dataHome, binary);
  const page = await browser.newPage({ viewport: { width: 1440, height: 960 } });
  await page.goto(zelqor.pageUrl);
  await page.getByText("Audit complete — https://small.example/").waitFor();

  const times = { report: [], pages: [], sort: [], exportShown: [], exportFilled: [] };
  const closeExport = async () => {
    await page.keyboard.press("Escape");
    await page.locator('[role="dialog"]').waitFor({ state: "detached" });
  };
  for (let round = 0; round < rounds + 1; round++) {
    const site = (host) => ({ selector: 'aside[aria-label="Sites"] button', text: host });
    await page.evaluate(timePress, { ...site("small.example"), done: SMALL_DONE });
    const report = await page.evaluate(timePress, { ...site("big.example"), done: REPORT_DONE });
    const copyActions = { selector: "button", text: "Copy actions" };
    const exportShown = await page.evaluate(timePress, { ...copyActions, done: EXPORT_SHOWN });
    await closeExport();
    const exportFilled = await page.evaluate(timePress, { ...copyActions, done: EXPORT_FILLED });
    await closeExport();
    const pages = await page.evaluate(timePress, { selector: '[role="tab"]', text: "Page ZELQ", done: PAGES_DONE });
    const firstRow = await page.evaluate(() => document.querySelector('[data-testid="page-row"]').dataset.pageId);
    const sort = await page.evaluate(timePress, {
      selector: '[data-testid="page-table-header"] button',
      text: "All",
      done: `() => document.querySelector('[data-testid="page-row"]')?.dataset.pageId !== "${firstRow}"`,
    });
    // The first round warms the caches of the program and the browser; it is not counted.
    if (round > 0) {
      times.report.push(report);
      times.pages.push(pages);
      times.sort.push(sort);
      times.exportShown.push(exportShown);
      times.exportFilled.push(exportFilled);
    }
  }
  await page.close();
  await zelqor.stop();

  const line = (label, values) =>
    `${label}: median ${median(values).toFixed(1)} ms over ${values.length} (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`;
  console.log(line("select run → report rendered (1000 pages, 20,000 findings)", times.report));
  console.log(line("Pages tab first render (1000 pages)", times.pages));
  console.log(line("sort toggle on the Pages table", times.sort));
  console.log(line("Copy actions → export dialog first render (20,000 actions)", times.exportShown));
  console.log(line("Copy actions → export text in the text area", times.exportFilled));
}
