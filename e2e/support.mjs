// Shared helpers of the browser tests: start the program with a workspace of its own, and start
// Debian's Chromium so that it makes no connections of its own.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const programPath = process.env.ZELQOR_BIN ?? path.join(root, "build", "zelqor");
export const chromiumPath = process.env.ZELQOR_CHROMIUM ?? "/usr/bin/chromium";

const ADDRESS = /^(http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]+)$/m;

// Starts `zelqor --serve --port 0` (or another copy of the program) with a fresh XDG_DATA_HOME
// (or the one given) and resolves once it has printed its address.
export async function startZelqor({ dataHome, env = {}, program = programPath } = {}) {
  const home = dataHome ?? mkdtempSync(path.join(tmpdir(), "zelqor-e2e-"));
  const child = spawn(program, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: home, NO_COLOR: "1", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${output}`)), 15000);
    const collect = (chunk) => {
      output += chunk;
      const match = ADDRESS.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ pageUrl: match[0], origin: match[1], port: Number(match[2]), token: match[3] });
      }
    };
    child.stdout.on("data", collect);
    child.stderr.on("data", collect);
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`zelqor exited with ${code}:\n${output}`));
    });
  });
  child.removeAllListeners("exit");
  return {
    ...address,
    pid: child.pid,
    dataHome: home,
    output: () => output,
    async stop({ keepData = false } = {}) {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      if (!keepData && !dataHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

export async function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: false,
    // Playwright gives every launch a fresh, temporary user data directory.
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}
