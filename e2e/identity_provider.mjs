// Stand-ins for what sign-in reaches outside the program, for the browser tests: an identity
// provider on 127.0.0.1 (sign-in page, token endpoint with PKCE, key set; ID tokens signed with a
// key made here), a system browser (an `xdg-open` that follows the sign-in page back to the
// program's callback), and a private Secret Service (a session bus of its own with an unlocked
// keyring daemon), so that no test ever touches the user's own keychain.
import { spawn, spawnSync } from "node:child_process";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import net from "node:net";
import path from "node:path";

const base64url = (data) => Buffer.from(data).toString("base64url");

export async function startFakeProvider({ poolId = "eu-e2e_pool", clientId = "client-e2e", account }) {
  const { privateKey, publicKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
  const jwk = publicKey.export({ format: "jwk" });
  const kid = "e2e-key";
  const codes = new Map();
  let issued = 0;
  let issuer = "";

  const idToken = (who) => {
    const header = base64url(JSON.stringify({ alg: "RS256", kid, typ: "JWT" }));
    const claims = { sub: who.sub, iss: issuer, aud: clientId, exp: Math.floor(Date.now() / 1000) + 3600 };
    if (who.email) claims.email = who.email;
    if (who.groups) claims["cognito:groups"] = who.groups;
    const payload = base64url(JSON.stringify(claims));
    return `${header}.${payload}.${base64url(sign("sha256", Buffer.from(`${header}.${payload}`), privateKey))}`;
  };

  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const reply = (status, body) => {
      response.writeHead(status, { "Content-Type": "application/json" });
      response.end(JSON.stringify(body));
    };
    if (request.method === "GET" && url.pathname === "/oauth2/authorize") {
      const q = url.searchParams;
      if (q.get("client_id") !== clientId || q.get("code_challenge_method") !== "S256") return reply(400, {});
      const code = `code-${codes.size + 1}`;
      codes.set(code, { challenge: q.get("code_challenge"), account: { ...account } });
      const back = new URL(q.get("redirect_uri"));
      back.searchParams.set("code", code);
      back.searchParams.set("state", q.get("state"));
      response.writeHead(302, { Location: back.href });
      return response.end();
    }
    if (request.method === "POST" && url.pathname === "/oauth2/token") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        const form = new URLSearchParams(body);
        const grant = codes.get(form.get("code"));
        const verifier = form.get("code_verifier") ?? "";
        if (!grant || base64url(createHash("sha256").update(verifier).digest()) !== grant.challenge) {
          return reply(400, { error: "invalid_grant" });
        }
        codes.delete(form.get("code"));
        issued += 1;
        reply(200, {
          access_token: `access-${issued}`,
          id_token: idToken(grant.account),
          refresh_token: `refresh-${issued}`,
          token_type: "Bearer",
          expires_in: 3600,
        });
      });
      return;
    }
    if (request.method === "GET" && url.pathname === `/${poolId}/.well-known/jwks.json`) {
      return reply(200, { keys: [{ kty: "RSA", alg: "RS256", use: "sig", kid, n: jwk.n, e: jwk.e }] });
    }
    reply(404, {});
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  issuer = `${baseUrl}/${poolId}`;
  return {
    baseUrl,
    poolId,
    clientId,
    setAccount(next) {
      account = next;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A folder holding an `xdg-open` that plays the user's browser: it opens the sign-in page and
// follows its redirect to the program's callback.
export function fakeBrowserDir(root) {
  const bin = path.join(root, "bin");
  mkdirSync(bin, { recursive: true });
  const script = path.join(bin, "xdg-open");
  writeFileSync(
    script,
    `#!${process.execPath}
const page = await fetch(process.argv[2], { redirect: "manual" });
const back = page.headers.get("location");
if (!back) process.exit(4);
await fetch(back);
`,
  );
  chmodSync(script, 0o755);
  return bin;
}

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A session bus of its own with a keyring daemon unlocked by a throw-away password; the keyring
// file lives under `home`, so a later start with the same home finds what was stored. Resolves to
// null when this machine cannot run a session bus.
export async function startPrivateKeyring(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: home,
    XDG_RUNTIME_DIR: path.join(home, "run"),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve) => {
    let output = "";
    const timer = setTimeout(() => resolve(null), 10000);
    bus.on("error", () => resolve(null));
    bus.on("exit", () => resolve(null));
    bus.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("\n")) {
        clearTimeout(timer);
        resolve(output.trim());
      }
    });
  });
  if (!address) {
    bus.kill();
    return null;
  }
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    env,
    input: "zelqor-e2e",
    encoding: "utf8",
    timeout: 15000,
  });
  if (keyring.status !== 0) {
    bus.kill();
    throw new Error(`gnome-keyring-daemon could not start a secret service: ${keyring.stderr}`);
  }
  return {
    env: { HOME: env.HOME, XDG_RUNTIME_DIR: env.XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS: address },
    async stop() {
      if (bus.exitCode === null) {
        const exited = new Promise((resolve) => bus.once("exit", resolve));
        bus.kill("SIGTERM");
        await exited;
      }
    },
  };
}
