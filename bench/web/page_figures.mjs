// The web build's figures, measured in Debian's chromium as a phone against the game server's
// web port: bytes downloaded (compressed as sent, and as files), time from navigation to the first
// frame and to the title, frame time on the battle screen while dragging, and the page's memory
// after play. QUILLAST_BENCH_MINUTES sets the length of the drag play (default 1).
// Run by scripts/web-bench.sh.
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const root = new URL("../..", import.meta.url).pathname;
const harness = await import(pathToFileURL(join(root, "tests/web-browser/harness.mjs")));
const { missing, startServer, phone, closeAll, open, labels } = harness;
if (missing) {
  console.log(`web figures skipped: ${missing}`);
  process.exit(0);
}
const minutes = Number(process.env.QUILLAST_BENCH_MINUTES || 1);
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const mb = (n) => (n / 1e6).toFixed(2) + " MB";

const server = await startServer();
try {
  // A first visit: nothing cached.
  const context = await phone();
  const page = await context.newPage();
  const t0 = Date.now();
  await page.goto(server.url + "?test=1");
  await page.waitForFunction(() => window.quillast && window.quillast.ready(), null, { timeout: 30000 });
  const first = await page.evaluate(() => window.quillast.marks().firstFrame);
  await page.waitForFunction(() => window.quillast.labels()["NewHandTeacher/cover/gameBeginButton/text"], null,
                             { timeout: 30000, polling: 16 });
  const title = await page.evaluate(() => performance.now());
  const bytes = await page.evaluate(() => performance.getEntriesByType("resource").concat(performance.getEntriesByType("navigation"))
    .filter((e) => /\/(|index\.html|page\.js|quillast\.(js|wasm|data))$/.test(new URL(e.name).pathname))
    .map((e) => ({ name: new URL(e.name).pathname, sent: e.encodedBodySize, file: e.decodedBodySize })));
  const sent = bytes.reduce((a, e) => a + e.sent, 0), file = bytes.reduce((a, e) => a + e.file, 0);
  console.log(`download: ${mb(sent)} compressed, ${mb(file)} as files`);
  for (const e of bytes) console.log(`  ${e.name}: ${mb(e.sent)} sent, ${mb(e.file)} file`);
  console.log(`first frame: ${first.toFixed(0)} ms after navigation; title: ${title.toFixed(0)} ms (wall ${Date.now() - t0} ms to here)`);
  await context.close();

  // The battle screen, a finger held on the fruit and dragged about with drag attack on.
  const play = await phone();
  const p = await open(play, server.url + "?test=1&scene=main&tutorial=0&seed=5&pref=goldNum=1E%2B9");
  await p.evaluate(() => window.quillast.press("Canvas/dragToggle"));
  const cdp = await play.newCDPSession(p);
  const fruit = { x: 202, y: 332 };
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ ...fruit, id: 1 }] });
  const end = Date.now() + minutes * 60000;
  let memoryAfterFirstMinute = 0, i = 0;
  const startedAt = Date.now();
  while (Date.now() < end) {
    const a = (i++ % 40) / 40 * 2 * Math.PI;
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove",
      touchPoints: [{ x: fruit.x + 60 * Math.cos(a), y: fruit.y + 60 * Math.sin(a), id: 1 }] });
    await p.waitForTimeout(16);
    if (!memoryAfterFirstMinute && Date.now() - startedAt > 60000) memoryAfterFirstMinute = await p.evaluate(() => window.quillast.memoryBytes());
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  const frames = await p.evaluate(() => window.quillast.frameMs());
  const intervals = await p.evaluate(() => new Promise((ok) => {
    const out = []; let last = performance.now();
    const step = (t) => { out.push(t - last); last = t; if (out.length < 300) requestAnimationFrame(step); else ok(out); };
    requestAnimationFrame(step);
  }));
  const wasm = await p.evaluate(() => window.quillast.memoryBytes());
  const metrics = await cdp.send("Performance.enable").then(() => cdp.send("Performance.getMetrics"));
  const heap = metrics.metrics.find((m) => m.name === "JSHeapUsedSize").value;
  console.log(`battle screen, ${minutes} min of drag play: frame time p50 ${pct(frames, 0.5).toFixed(2)} ms, ` +
              `p99 ${pct(frames, 0.99).toFixed(2)} ms over the last ${frames.length} frames; ` +
              `frame interval p50 ${pct(intervals, 0.5).toFixed(1)} ms, p99 ${pct(intervals, 0.99).toFixed(1)} ms`);
  console.log(`fruits this stage after play: ${(await labels(p))["Canvas/fruitCounter/count"]}`);
  console.log(`memory: wasm heap ${mb(wasm)}${memoryAfterFirstMinute ? ` (${mb(memoryAfterFirstMinute)} after the first minute)` : ""}, JS heap ${mb(heap)}`);
  await play.close();
} finally {
  await closeAll();
}
