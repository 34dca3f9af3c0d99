import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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
    // A copy of the program with a filled-in configuration beside it, in resources/.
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
    const start = async () =>
      startZelqor({
        dataHome: root,
        program: path.join(app, "zelqor"),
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
