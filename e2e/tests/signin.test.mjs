import assert from "node:assert/strict";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fakeBrowserDir, freePort, startFakeProvider, startPrivateKeyring } from "../identity_provider.mjs";
import { launchChromium, programPath, startZelqor } from "../support.mjs";

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

// Pictures for a person to look at, when ZELQOR_SCREENSHOTS names a folder.
async function snapshot(page, name) {
  const folder = process.env.ZELQOR_SCREENSHOTS;
  if (folder) await page.screenshot({ path: path.join(folder, `${name}.png`), animations: "disabled" });
}

// Opens the page and waits for its session read; the panel shows a signed-out default before it.
async function openAccountPanel(zelqor) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const read = page.waitForResponse((response) => response.url().endsWith("/ipc/get_auth_session"));
  await page.goto(zelqor.pageUrl);
  const session = await (await read).json();
  assert.equal(session.ok, true, JSON.stringify(session));
  return { page, panel: page.getByRole("region", { name: "Account" }), session: session.value };
}

const enabledButton = (panel, name) => panel.locator("button:enabled", { hasText: name });

// A copy of the program under `root` with a filled-in configuration for `provider` beside it, in
// resources/; resolves to the copy's path.
async function configuredProgram(root, provider) {
  const app = path.join(root, "app");
  mkdirSync(path.join(app, "resources"), { recursive: true });
  copyFileSync(programPath, path.join(app, "zelqor"));
  writeFileSync(
    path.join(app, "resources", "auth.json"),
    JSON.stringify({
      cognito_region: "eu-e2e-1",
      cognito_user_pool_id: provider.poolId,
      cognito_client_id: provider.clientId,
      cognito_domain: "zelqor-e2e",
      api_base_url: "https://api.zelqor.test",
      redirect_uri: `http://127.0.0.1:${await freePort()}/callback`,
    }),
  );
  return path.join(app, "zelqor");
}

test("with the shipped configuration the account panel says sign-in is not configured", async () => {
  const zelqor = await startZelqor();
  try {
    const { page, panel, session } = await openAccountPanel(zelqor);
    assert.deepEqual(session, { authenticated: false, configured: false, email: null, groups: [] });
    await panel.getByText("Authentication is not configured in this build yet.").waitFor();
    assert.equal(await panel.getByRole("button", { name: "Sign in" }).isDisabled(), true);
    assert.equal(await panel.getByText("Anonymous mode").isVisible(), true);
    await snapshot(page, "signin-not-configured");
    await page.close();
  } finally {
    await zelqor.stop();
  }
});

test("a user signs in through the browser, stays signed in across a restart, and signs out", async (t) => {
  const root = mkdtempSync(path.join(tmpdir(), "zelqor-e2e-signin-"));
  const provider = await startFakeProvider({ account: { sub: "user-e2e", email: "ana@example.com", groups: ["staff"] } });
  let keyring = await startPrivateKeyring(root);
  if (!keyring) {
    t.skip("this machine cannot run a D-Bus session bus");
    await provider.close();
    return;
  }
  let zelqor;
  try {
    const program = await configuredProgram(root, provider);
    const start = async () =>
      startZelqor({
        dataHome: root,
        program,
        env: {
          ...keyring.env,
          PATH: `${fakeBrowserDir(root)}:${process.env.PATH}`,
          ZELQ_IDP_URL: provider.baseUrl,
        },
      });
    // Each restart brings a new bus and keyring daemon too: the session must come from disk.
    const restart = async () => {
      await zelqor.stop({ keepData: true });
      await keyring.stop();
      keyring = await startPrivateKeyring(root);
      zelqor = await start();
    };

    zelqor = await start();
    let { page, panel } = await openAccountPanel(zelqor);
    await enabledButton(panel, "Sign in").waitFor();
    await snapshot(page, "signin-configured");
    await enabledButton(panel, "Sign in").click();
    await panel.getByText("ana@example.com").waitFor();
    await panel.getByText("Signed in.").waitFor();
    await snapshot(page, "signin-signed-in");
    await page.close();

    await restart();
    let restored;
    ({ page, panel, session: restored } = await openAccountPanel(zelqor));
    assert.deepEqual(restored, { authenticated: true, configured: true, email: "ana@example.com", groups: ["staff"] });
    await panel.getByText("ana@example.com").waitFor();
    await snapshot(page, "signin-after-restart");
    await panel.getByRole("button", { name: "Sign out" }).click();
    await panel.getByText("Signed out.").waitFor();
    await panel.getByText("Anonymous mode").waitFor();
    await snapshot(page, "signin-signed-out");
    await page.close();

    await restart();
    let session;
    ({ page, panel, session } = await openAccountPanel(zelqor));
    assert.deepEqual(session, { authenticated: false, configured: true, email: null, groups: [] });
    await enabledButton(panel, "Sign in").waitFor();
    await page.close();
  } finally {
    await zelqor?.stop({ keepData: true });
    await keyring?.stop();
    await provider.close();
    rmSync(root, { recursive: true, force: true });
  }
});

// A site whose pages answer slowly, so that its crawl runs for a while: a home page linking every
// page, and each page linking back.
async function startSlowSite(pages, delayMs) {
  const html = (title, links) =>
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head>` +
    `<body><h1>${title}</h1><p>A page of the slow fixture site.</p>` +
    `${links.map((href) => `<a href="${href}">${href}</a>`).join(" ")}</body></html>`;
  const paths = Array.from({ length: pages }, (_, index) => `/page-${index + 1}`);
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://fixture").pathname;
    setTimeout(() => {
      if (url === "/") return response.writeHead(200, { "Content-Type": "text/html" }).end(html("Slow home", paths));
      if (paths.includes(url)) return response.writeHead(200, { "Content-Type": "text/html" }).end(html(url, ["/"]));
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
    }, delayMs);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

test("a running crawl keeps showing its progress while a sign-in waits for the browser", async () => {
  const root = mkdtempSync(path.join(tmpdir(), "zelqor-e2e-signin-wait-"));
  const provider = await startFakeProvider({ account: { sub: "user-e2e" } });
  const site = await startSlowSite(24, 150);
  let zelqor;
  try {
    const program = await configuredProgram(root, provider);
    // The browser opens and the user leaves it alone: the sign-in never comes back.
    const bin = path.join(root, "bin");
    mkdirSync(bin, { recursive: true });
    writeFileSync(path.join(bin, "xdg-open"), "#!/bin/sh\nexit 0\n");
    chmodSync(path.join(bin, "xdg-open"), 0o755);
    zelqor = await startZelqor({
      dataHome: root,
      program,
      env: {
        PATH: `${bin}:${process.env.PATH}`,
        ZELQ_IDP_URL: provider.baseUrl,
        // Never the user's own keychain: a bus that is not there.
        DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/zelqor-e2e-bus",
      },
    });

    const { page, panel } = await openAccountPanel(zelqor);
    await page.getByRole("button", { name: "Audit your first site" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Website URL").fill(`${site.origin}/`);
    await dialog.getByRole("button", { name: /Site evidence/ }).click();
    await dialog.getByRole("button", { name: "Run site audit" }).click();
    const banner = page.getByTestId("run-status-banner");
    await banner.waitFor();

    await enabledButton(panel, "Sign in").click();
    const waiting = panel.getByText("Complete sign in in your browser.");
    await waiting.waitFor();

    // Every progress text the page shows while the sign-in waits; the deadline fails a frozen page.
    const seen = [];
    const deadline = Date.now() + 50_000;
    while (Date.now() < deadline) {
      const text = (await banner.isVisible()) ? await banner.innerText() : "(no banner)";
      if (seen.at(-1) !== text) seen.push(text);
      if (text === "(no banner)" || (await page.getByText("Ready", { exact: true }).isVisible())) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await snapshot(page, "signin-waiting-crawl-progress");
    assert.equal(await waiting.isVisible(), true, "the sign-in still waits");
    assert.ok(seen.length >= 3, `progress texts seen while the sign-in waited: ${JSON.stringify(seen)}`);
    await page.getByText("Ready", { exact: true }).waitFor({ timeout: 1000 });
    await page.close();
  } finally {
    await zelqor?.stop({ keepData: true });
    await provider.close();
    await site.close();
    rmSync(root, { recursive: true, force: true });
  }
});
