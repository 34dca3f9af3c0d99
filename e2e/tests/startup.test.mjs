import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { programPath, startZelqor } from "../support.mjs";

function runToExit(dataHome) {
  return spawnSync(programPath, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_COLOR: "1" },
    encoding: "utf8",
    timeout: 15000,
  });
}

// Whether a started program answers the page's governor call.
async function governorAnswers(served) {
  const response = await fetch(`${served.origin}/ipc/get_governor_state`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zelqor-Token": served.token },
    body: "{}",
  });
  return (await response.json()).ok;
}

test("a foreign file at the database path stops start-up and is left as it was", () => {
  const dataHome = mkdtempSync(path.join(tmpdir(), "zelqor-e2e-"));
  const workspace = path.join(dataHome, "app.zelqor.desktop");
  mkdirSync(workspace);
  const foreign = "notes, not a database\n".repeat(10);
  writeFileSync(path.join(workspace, "zelq_audit.db"), foreign);
  const result = runToExit(dataHome);
  assert.equal(result.status, 101);
  assert.equal(result.stderr.trim(), "Failed to setup app: file is not a database");
  assert.equal(readFileSync(path.join(workspace, "zelq_audit.db"), "utf8"), foreign);
  rmSync(dataHome, { recursive: true, force: true });
});

test("a second process on the same workspace exits and leaves the first one serving", async () => {
  const first = await startZelqor();
  try {
    const second = runToExit(first.dataHome);
    assert.equal(second.status, 101);
    assert.match(second.stderr, /^Failed to setup app: another Zelqor process is already using the workspace in /);
    assert.equal(await governorAnswers(first), true);
  } finally {
    await first.stop();
  }
});

test("--help prints the usage and exits 0", () => {
  const result = spawnSync(programPath, ["--help"], { encoding: "utf8", timeout: 15000 });
  assert.equal(result.status, 0);
  assert.match(result.stdout, /^usage: zelqor \[--serve\] \[--port N\]\n/);
  assert.equal(result.stderr, "");
});

test("serving the page loads neither GTK nor WebKit", async () => {
  const served = await startZelqor({ env: { DISPLAY: ":404" } });
  try {
    const maps = readFileSync(`/proc/${served.pid}/maps`, "utf8");
    assert.doesNotMatch(maps, /libgtk-3|libwebkit2gtk|zelqor-window\.so/);
  } finally {
    await served.stop();
  }
});

test("a second start on a port in use ends with a clear message and leaves the first serving", async () => {
  const first = await startZelqor();
  const otherHome = mkdtempSync(path.join(tmpdir(), "zelqor-e2e-"));
  try {
    const second = spawnSync(programPath, ["--serve", "--port", String(first.port)], {
      env: { ...process.env, XDG_DATA_HOME: otherHome, NO_COLOR: "1" },
      encoding: "utf8",
      timeout: 15000,
    });
    assert.equal(second.status, 101);
    // Sign-in may have said on an earlier line that there is no keychain to read the session from.
    assert.equal(
      second.stderr.trim().split("\n").at(-1),
      `error while running zelqor: cannot listen on 127.0.0.1:${first.port}: the port is already in use`,
    );
    for (let call = 0; call < 20; call++) assert.equal(await governorAnswers(first), true);
  } finally {
    await first.stop();
    rmSync(otherHome, { recursive: true, force: true });
  }
});

// The process below `root` whose command name is `name`, if any.
function descendantNamed(root, name) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, comm, rest] = /^\d+ \((.*)\) (.*)$/s.exec(stat);
      parents.set(Number(entry), { comm, parent: Number(rest.split(" ")[1]) });
    } catch {
      // The process ended while we looked.
    }
  }
  for (const [pid, { comm }] of parents) {
    if (comm !== name) continue;
    for (let up = parents.get(pid)?.parent; up; up = parents.get(up)?.parent) {
      if (up === root) return pid;
    }
  }
  return undefined;
}

test("with a display the window opens through the window module", { timeout: 60000 }, async () => {
  const dataHome = mkdtempSync(path.join(tmpdir(), "zelqor-e2e-"));
  const child = spawn("xvfb-run", ["--auto-servernum", programPath], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_COLOR: "1", NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  let output = "";
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no window within 30 s:\n${output}`)), 30000);
      const collect = (chunk) => {
        output += chunk;
        if (output.includes("showing the page in the window")) {
          clearTimeout(timer);
          resolve();
        }
      };
      child.stdout.on("data", collect);
      child.stderr.on("data", collect);
      exited.then((code) => reject(new Error(`exited with ${code}:\n${output}`)));
    });
    const zelqor = descendantNamed(child.pid, "zelqor");
    assert.ok(zelqor, "the program runs below xvfb-run");
    assert.match(readFileSync(`/proc/${zelqor}/maps`, "utf8"), /zelqor-window\.so/);
    process.kill(zelqor, "SIGTERM");
    assert.equal(await exited, 0);
    assert.match(output, /zelq_audit::app::window: stopped/);
  } finally {
    if (child.exitCode === null) process.kill(-child.pid, "SIGKILL");
    rmSync(dataHome, { recursive: true, force: true });
  }
});
