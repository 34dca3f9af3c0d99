// node startup.mjs <program>: starts the program repeatedly on one existing workspace and
// measures the time from spawn to the first answered get_governor_state, then the resident
// memory of the idle process.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const program = process.argv[2];
const runs = Number(process.env.STARTUP_RUNS ?? 15);
const dataHome = mkdtempSync(path.join(tmpdir(), "zelqor-startup-"));
const ADDRESS = /^(http:\/\/127\.0\.0\.1:\d+)\/#token=([0-9a-f]+)$/m;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function startOnce() {
  const started = process.hrtime.bigint();
  const child = spawn(program, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_COLOR: "1" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  const [, origin, token] = await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = ADDRESS.exec(output);
      if (match) resolve(match);
    });
    child.on("exit", (code) => reject(new Error(`exited with ${code}`)));
  });
  const response = await fetch(`${origin}/ipc/get_governor_state`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zelqor-Token": token },
    body: "{}",
  });
  const envelope = await response.json();
  const elapsedMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (!envelope.ok) throw new Error(JSON.stringify(envelope));
  return { child, elapsedMs };
}

async function stop(child) {
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await exited;
}

function residentKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]);
}

// The first start creates the workspace; the measured ones open it.
await stop((await startOnce()).child);
const times = [];
const resident = [];
for (let i = 0; i < runs; i++) {
  const { child, elapsedMs } = await startOnce();
  times.push(elapsedMs);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  resident.push(residentKiB(child.pid));
  await stop(child);
}
rmSync(dataHome, { recursive: true, force: true });
console.log(`start to first served command: median ${median(times).toFixed(1)} ms over ${runs} starts ` +
  `(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)})`);
console.log(`idle resident memory: median ${(median(resident) / 1024).toFixed(1)} MiB`);
