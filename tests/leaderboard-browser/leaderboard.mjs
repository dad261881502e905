// Drives the leaderboard page in Debian's chromium: node leaderboard.mjs BASE_URL [SCREENSHOT].
// Prints one line per finding, "key JSON", for the test that started it; "skip" when there is no
// chromium.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumArgs, findChromium } from "../support/chromium.mjs";

const [base, shot] = process.argv.slice(2);
const say = (key, value) => console.log(key + " " + JSON.stringify(value));

const executablePath = findChromium();
if (!executablePath) {
  say("skip", "chromium is not installed (Debian's chromium; scripts/install-deps.sh)");
  process.exit(0);
}
const profile = mkdtempSync(join(tmpdir(), "quillast-board-"));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath,
  headless: true,
  args: chromiumArgs,
  viewport: { width: 405, height: 720 },
});
try {
  const page = browser.pages()[0] || await browser.newPage();
  await page.goto(base + "/leaderboard?refresh=1");
  await page.waitForFunction(() => document.querySelectorAll("#top tbody tr").length === 100, null, { timeout: 10000 });
  const rows = () => page.$$eval("#top tbody tr", (trs) => trs.map((tr) =>
    [tr.querySelector(".rank").textContent, tr.querySelector(".name").textContent, tr.querySelector(".level").textContent]));
  let now = await rows();
  say("top", { count: now.length, first: now[0], last: now[now.length - 1] });

  await page.fill("#name", "Twin");
  await page.click("#find button");
  await page.waitForFunction(() => document.getElementById("mine").textContent.includes("rank"), null, { timeout: 10000 });
  say("mine", await page.textContent("#mine"));
  await page.waitForFunction(() => document.querySelectorAll("#top tr.found").length > 0, null, { timeout: 10000 });
  say("found", await page.$$eval("#top tr.found", (trs) => trs.length));

  await page.evaluate(() => { window.quillastMarker = 1; });
  say("waiting", true);
  await page.waitForFunction(() => document.querySelector("#top tbody tr .level").textContent === "150", null,
    { timeout: 15000 });
  now = await rows();
  say("refreshed", {
    first: now[0],
    images: await page.$$eval("#top tbody img", (imgs) => imgs.length),
    reloaded: await page.evaluate(() => window.quillastMarker !== 1),
  });
  if (shot) await page.screenshot({ path: shot, fullPage: false });
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
