// The web build in Debian's chromium, headless, as a phone (405x720 CSS pixels, device pixel
// ratio 2, touch), served by the real game server's web port. Run by scripts/test.sh after the
// web build; each test starts the servers it needs on free ports and stops them.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { missing, startServer, phone, closeAll, open, labels } from "./harness.mjs";

const JUICE = "Canvas/topBar/juicePill/value";
const FRUITS = "Canvas/fruitCounter/count";
const TITLE = "NewHandTeacher/cover/gameBeginButton/text";
const SETTINGS = "Canvas/gameSet/settingsButton";
const DIALOG = "Canvas/gameSet/gameSetPanel/dialog";

after(closeAll);

async function waitLabel(page, path, accept, timeout = 20000) {
  const end = Date.now() + timeout;
  let seen;
  while (Date.now() < end) {
    seen = (await labels(page))[path];
    if (seen !== undefined && accept(seen)) return seen;
    await page.waitForTimeout(100);
  }
  assert.fail(`${path} never read as wanted; last seen: ${seen}`);
}
// "1.5K" and the like as a number, to compare balances.
function amount(text) {
  const m = /^([\d.]+)\s*([A-Za-z]*)$/.exec(String(text).trim());
  if (!m) return NaN;
  const scale = { "": 1, k: 1e3, m: 1e6, b: 1e9, t: 1e12 }[m[2].toLowerCase()] ?? NaN;
  return parseFloat(m[1]) * scale;
}
async function press(page, path) {
  assert.ok(await page.evaluate((p) => window.quillast.press(p), path), `cannot press ${path}`);
  await page.waitForTimeout(300);
}
// Waits until every commit so far has reached IndexedDB.
async function storeSettled(page) {
  await page.waitForFunction(() => window.quillast.storeIdle(), null, { timeout: 10000 });
  await page.evaluate(() => new Promise((ok) => { window.quillast.flushStore(); setTimeout(ok, 50); }));
  await page.waitForFunction(() => window.quillast.storeIdle(), null, { timeout: 10000 });
}

// The fruit's middle in CSS pixels: world (0, 0.5) with 100 canvas pixels a unit on a 720x1280
// canvas shown 405 wide.
const FRUIT = { x: 202, y: 360 - 0.5 * 100 * (405 / 720) };

// Taps the fruit until the stage's counter moves off 0 (a few dozen taps at most).
async function tapUntilAFruitFalls(page) {
  for (let i = 0; i < 60 && (await labels(page))[FRUITS] === "0/10"; ++i) {
    await page.touchscreen.tap(FRUIT.x, FRUIT.y);
    await page.waitForTimeout(60);
  }
}

test("the page shows the loading screen, then the title; its test hooks only with ?test=1", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await context.newPage();
  await page.goto(server.url + "?test=1");
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  // The loading scene: its progress label, before the title's start button exists.
  const first = await labels(page);
  assert.ok(Object.values(first).some((t) => /^\d+%$/.test(t)), "no loading progress: " + JSON.stringify(first));
  assert.equal(first[TITLE], undefined);
  assert.equal(await waitLabel(page, TITLE, (t) => t.length > 0), "Start");
  // Drawn at the device's pixels: the canvas's backing store is twice its CSS size.
  const size = await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
  assert.deepEqual(size, [810, 1440]);
  // Without ?test=1 the page has no hooks.
  const plain = await context.newPage();
  await plain.goto(server.url + "?scene=main");
  await plain.waitForFunction(() => document.getElementById("status").style.display === "none", null, { timeout: 30000 });
  assert.equal(await plain.evaluate(() => typeof window.quillast), "undefined");
  await context.close();
});

test("taps on the fruit raise its counter and spill juice that reaches the counter; a reload keeps it", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&seed=7");
  const before = await labels(page);
  assert.equal(before[FRUITS], "0/10");
  assert.equal(amount(before[JUICE]), 0);
  await tapUntilAFruitFalls(page);
  await waitLabel(page, FRUITS, (t) => t !== "0/10");
  await waitLabel(page, JUICE, (t) => amount(t) > 0);
  // Once the spilled drops have all landed, the balance stays put.
  let juice = (await labels(page))[JUICE];
  for (let still = 0; still < 10;) {
    await page.waitForTimeout(200);
    const now = (await labels(page))[JUICE];
    still = now === juice ? still + 1 : 0;
    juice = now;
  }
  await storeSettled(page);
  await page.reload();
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  assert.equal(await waitLabel(page, JUICE, (t) => t.length > 0), juice);
  await context.close();
});

test("several fingers on the fruit at once all strike it", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&seed=3");
  const cdp = await context.newCDPSession(page);
  const hp = async () => (await labels(page))["Canvas/hpFrame/hpText"];
  const start = await hp();
  // Two fingers down on the fruit together, then one lifted: both presses reach the game.
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  for (let i = 0; i < 10; ++i) {
    await touch("touchStart", [{ x: FRUIT.x - 20, y: FRUIT.y, id: 1 }, { x: FRUIT.x + 20, y: FRUIT.y, id: 2 }]);
    await page.waitForTimeout(40);
    await touch("touchEnd", []);
    await page.waitForTimeout(40);
  }
  const afterTaps = await hp();
  assert.notEqual(afterTaps, start, "several fingers did no harm");
  await context.close();
});

test("the page is installable, and with the server stopped it starts from its offline copy, plays, and its leaderboard says the server cannot be reached", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0");
  // The service worker has the build once it controls the page.
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.ready;
    const keys = await caches.keys();
    return reg.active && keys.some((k) => k.startsWith("quillast-"));
  }, null, { timeout: 30000 });
  await page.reload();
  await page.waitForFunction(() => window.quillast && window.quillast.ready() && navigator.serviceWorker.controller,
                             null, { timeout: 30000 });
  // Installable: the manifest reads without errors, and chromium finds nothing missing (a test
  // profile is a private one, which is the only objection it may make).
  const cdp = await context.newCDPSession(page);
  assert.deepEqual((await cdp.send("Page.getAppManifest")).errors, []);
  const objections = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors
    .map((e) => e.errorId).filter((id) => id !== "in-incognito");
  assert.deepEqual(objections, []);
  const icon = await page.evaluate(async () => {
    const r = await fetch("icon-512.png");
    const b = await createImageBitmap(await r.blob());
    return [r.headers.get("content-type"), b.width, b.height];
  });
  assert.deepEqual(icon, ["image/png", 512, 512]);
  await server.stop();
  await page.reload();
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  await tapUntilAFruitFalls(page);
  await waitLabel(page, FRUITS, (t) => t !== "0/10");
  // The leaderboard says so, as on the desktop.
  await press(page, "Canvas/GameRange/rangeButton");
  const end = Date.now() + 20000;
  while (Date.now() < end && !Object.values(await labels(page)).includes("Cannot reach the server")) await page.waitForTimeout(200);
  assert.ok(Object.values(await labels(page)).includes("Cannot reach the server"), "the leaderboard did not say it");
  await context.close();
});

test("an export imports back into a fresh browser through the clipboard and the downloaded file", { skip: missing || false }, async () => {
  const server = await startServer();
  const from = await phone();
  await from.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
  const a = await open(from, server.url + "?test=1&scene=main&tutorial=0&pref=goldNum=1E%2B12");
  // A balance is kept as text (1E+12 is too big for a whole number the store keeps).
  const juice = await waitLabel(a, JUICE, (t) => amount(t) >= 1e12);
  await press(a, SETTINGS);
  const download = a.waitForEvent("download");
  await press(a, `${DIALOG}/exportButton`);
  const file = await (await download).path();
  const text = readFileSync(file, "utf8");
  assert.ok(text.length > 20, "the download is empty");
  const copied = await a.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, text);
  await from.close();

  const to = await phone();
  const b = await open(to, server.url + "?test=1&scene=main&tutorial=0");
  assert.equal(amount((await labels(b))[JUICE]), 0);
  await press(b, SETTINGS);
  await press(b, `${DIALOG}/saveText`);
  await b.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
  await b.waitForTimeout(300);
  await press(b, `${DIALOG}/importButton`);
  assert.equal(await waitLabel(b, JUICE, (t) => amount(t) > 0), juice);
  await to.close();
});

test("the tutorial's name entry, typed on the keyboard, makes the player's record on the server over WebSocket (?server= names which)", { skip: missing || false }, async () => {
  const pages = await startServer();
  // The game server named by ?server=, which lets the page's origin open its WebSocket.
  const origin = pages.url.replace(/\/$/, "");
  const server = await startServer(undefined, ["--web-origins", origin]);
  const ws = server.url.replace(/^http/, "ws") + "ws";
  const context = await phone();
  const page = await open(context, pages.url + "?test=1&seed=11&server=" + encodeURIComponent(ws));
  const T = "NewHandTeacher/";
  const shown = async (path) => (await labels(page))[path] !== undefined;
  // Presses a tutorial control once its label shows (a control with no label: once pressable).
  async function pressWhen(path, label, timeout = 20000) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      if ((!label || (await shown(label))) && (await page.evaluate((p) => window.quillast.press(p), path))) {
        await page.waitForTimeout(300);
        return;
      }
      await page.waitForTimeout(150);
    }
    assert.fail(`${path} was never there to press; labels: ${JSON.stringify(Object.entries(await labels(page)).filter(([k]) => k.startsWith(T)))}`);
  }
  await pressWhen(T + "cover/gameBeginButton", T + "cover/gameBeginButton/text");
  await pressWhen(T + "cover/coverSkipButton");
  await pressWhen(T + "cover/coverCloseButton");
  // The opening lines, each to its end and on with its next button, until the name is asked.
  for (let i = 0; i < 40 && !(await shown(T + "inputName/title")); ++i) {
    if (await shown(T + "teacherOneButton/text")) await page.evaluate((p) => window.quillast.press(p), T + "teacherOneButton");
    await page.waitForTimeout(500);
  }
  await pressWhen(T + "inputName/name", T + "inputName/title");
  // The page's own input has the focus, so a phone would show its keyboard.
  assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), "keys");
  await page.keyboard.type("Web Ann");
  await page.waitForTimeout(300);
  await pressWhen(T + "inputName/confirm");
  const end = Date.now() + 20000;
  let rows = "";
  while (Date.now() < end && !rows.includes("Web Ann")) {
    rows = execFileSync("sqlite3", [server.db, "SELECT brave_id, resource_a_num FROM players"], { encoding: "utf8" });
    if (!rows.includes("Web Ann")) await page.waitForTimeout(250);
  }
  assert.equal(rows.trim(), "Web Ann|1000");
  assert.equal(execFileSync("sqlite3", [pages.db, "SELECT count(*) FROM players"], { encoding: "utf8" }).trim(), "0");
  await context.close();
});

test("a damaged store in the browser is set aside with a message and the game starts afresh", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&pref=goldNum=5000");
  await storeSettled(page);
  // The store's file overwritten with what is no database, as a broken disk or a bad copy would.
  await page.evaluate(() => new Promise((ok, fail) => {
    const FS = window.Module.FS;
    FS.writeFile("/data/prefs.sqlite", "this is not a database ".repeat(400));
    for (const f of ["/data/prefs.sqlite-wal", "/data/prefs.sqlite-shm"]) { try { FS.unlink(f); } catch {} }
    FS.syncfs(false, (err) => (err ? fail(err) : ok()));
  }));
  await page.goto(server.url + "?test=1&scene=main&tutorial=0");
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  const seen = await labels(page);
  const notice = Object.entries(seen).find(([, t]) => /prefs\.sqlite/.test(t));
  assert.ok(notice, "no message about the store: " + JSON.stringify(seen));
  assert.equal(amount(seen[JUICE]), 0);
  const files = await page.evaluate(() => window.Module.FS.readdir("/data"));
  assert.ok(files.some((f) => f.startsWith("prefs.sqlite.") && f !== "prefs.sqlite-wal" && f !== "prefs.sqlite-shm"),
            "the damaged file was not kept: " + files.join(", "));
  await context.close();
});

test("with drag attack on, one finger held on the fruit keeps striking it", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&seed=5");
  await press(page, "Canvas/dragToggle");
  const cdp = await context.newCDPSession(page);
  // One touch down, a little wandering, no lift for three seconds: a 30 HP fruit at 2 a strike
  // falls only if the held finger strikes again and again.
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ ...FRUIT, id: 1 }] });
  for (let i = 0; i < 30; ++i) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove",
      touchPoints: [{ x: FRUIT.x + (i % 2 ? 8 : -8), y: FRUIT.y, id: 1 }] });
    await page.waitForTimeout(100);
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await waitLabel(page, FRUITS, (t) => t !== "0/10", 3000);
  await context.close();
});

test("a hidden page stops its frames and starts them again when shown", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0");
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { value: h, configurable: true });
    Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  const frames = () => page.evaluate(() => window.quillast.frameMs().length);
  await page.waitForTimeout(500);
  await setHidden(true);
  const atHide = await frames();
  await page.waitForTimeout(1000);
  assert.ok((await frames()) - atHide <= 1, "frames ran while the page was hidden");
  await setHidden(false);
  await page.waitForTimeout(1000);
  assert.ok((await frames()) - atHide > 10, "the frames did not come back");
  await context.close();
});

test("hiding the page starts the time away that the off-line award counts", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const pad = (n) => String(n).padStart(2, "0");
  const stamp = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
                       `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  // A player past the tutorial, last seen a few seconds ago: too short for an award.
  const seen = stamp(new Date(Date.now() - 5000));
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&pref=teacherOver3=1&pref=" +
                                   encodeURIComponent("outlineAwardTime=" + seen));
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("quillast.store")).values.outlineAwardTime[1]);
  await page.waitForTimeout(2500);
  assert.equal(await stored(), seen);
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { value: true, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  // The moment of hiding is the new reference, written out before the page can go.
  const atHide = await stored();
  assert.ok(atHide > seen, `the reference stayed at ${atHide}`);
  await context.close();
});

test("a reload before the store's IndexedDB write lands loses nothing committed", { skip: missing || false }, async () => {
  const server = await startServer();
  const context = await phone();
  const page = await open(context, server.url + "?test=1&scene=main&tutorial=0&seed=9");
  await storeSettled(page);
  // From here no write reaches IndexedDB, as when the tab goes before the write finishes.
  await page.evaluate(() => { window.Module.quillastSyncStore = () => {}; });
  await tapUntilAFruitFalls(page);
  const juice = await waitLabel(page, JUICE, (t) => amount(t) > 0);
  await page.reload();
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  const back = await labels(page);
  assert.ok(amount(back[JUICE]) >= amount(juice), `juice ${juice} came back as ${back[JUICE]}`);
  await context.close();
});
