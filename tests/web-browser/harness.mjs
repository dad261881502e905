// What the browser tests and the web benchmark share: the game server with its web port on a
// free port, and Debian's chromium as a phone.
import { spawn } from "node:child_process";
import { mkdtempSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { chromiumArgs, findChromium } from "../support/chromium.mjs";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const site = process.env.QUILLAST_WEB_SITE || join(root, "build-web", "site");
export const serverBin = process.env.QUILLAST_SERVER_BIN || join(root, "build", "server", "quillast-server");

export const chromiumPath = findChromium();
export const missing = !chromiumPath ? "chromium is not installed"
  : !existsSync(join(site, "quillast.wasm")) ? `no web build in ${site}`
  : !existsSync(serverBin) ? `no game server at ${serverBin}` : "";
if (missing) console.log(`# browser tests skipped: ${missing}`);

const servers = [];
const dirs = [];

// The game server with its web port on a free port; resolves once it says where it listens.
export async function startServer(db, extra = []) {
  const dir = db ? dirname(db) : mkdtempSync(join(tmpdir(), "quillast-web-test-"));
  if (!db) dirs.push(dir);
  const proc = spawn(serverBin, ["--address", "127.0.0.1", "--ports", "0", "--web-port", "0",
    "--web-root", site, "--db", db || join(dir, "server.db"), ...extra], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error("the server did not start: " + out)), 15000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = /quillast-server web on (http:\/\/\S+)/.exec(out);
      if (m) { clearTimeout(timer); ok(m[1]); }
    });
    proc.stderr.on("data", (d) => { out += d; });
    proc.on("exit", (code) => { clearTimeout(timer); fail(new Error(`the server exited (${code}): ${out}`)); });
  });
  const server = {
    url, db: db || join(dir, "server.db"), proc,
    stop: () => new Promise((ok) => {
      if (proc.exitCode !== null) return ok();
      proc.once("exit", ok);
      proc.kill("SIGTERM");
    }),
  };
  servers.push(server);
  return server;
}

let browser = null;
export async function phone() {
  if (!browser) {
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
  }
  return browser.newContext({ viewport: { width: 405, height: 720 }, deviceScaleFactor: 2,
                              hasTouch: true, isMobile: true, acceptDownloads: true });
}

// A page of the game with the test hooks, once its first frame is on the screen.
export async function open(context, url) {
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("# page error:", e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  return page;
}
export const labels = (page) => page.evaluate(() => window.quillast.labels());

// Stops every server started and the browser.
export async function closeAll() {
  if (browser) await browser.close();
  browser = null;
  for (const s of servers.splice(0)) await s.stop();
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
}
