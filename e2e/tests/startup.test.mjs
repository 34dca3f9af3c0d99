import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
    const response = await fetch(`${first.origin}/ipc/get_governor_state`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Zelqor-Token": first.token },
      body: "{}",
    });
    assert.equal((await response.json()).ok, true);
  } finally {
    await first.stop();
  }
});
