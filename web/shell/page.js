// The page around the game: URL parameters into the game's flags, the browser's store mounted
// at /data, visibility, first-touch audio, paste, the export download, the service worker, and
// (with ?test=1 only) the hooks browser tests use.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  const progress = document.getElementById("progress");
  const args = ["--data-dir", "/data"];
  if (params.has("scene")) args.push("--scene", params.get("scene"));
  if (params.has("seed")) args.push("--seed", params.get("seed"));
  for (const p of params.getAll("pref")) args.push("--pref", p);
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const marks = { navigation: 0 };

  let syncing = false, again = false;
  // Writes /data to IndexedDB in one transaction; a write asked for while one runs follows it.
  function syncStore() {
    if (syncing) { again = true; return; }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.error("quillast: the store could not be written to the browser: " + err);
      Module.quillastStoreWrites = (Module.quillastStoreWrites || 0) + 1;
      if (again) { again = false; syncStore(); }
    });
  }

  const Module = (window.Module = {
    canvas: canvas,
    arguments: args,
    quillastServer: params.get("server") || scheme + location.host + "/ws",
    quillastTutorial: params.get("tutorial") || "1",
    quillastStoreWrites: 0,
    preRun: [function () {
      // The store lives in IndexedDB; main waits until it is read back into /data.
      Module.FS.mkdir("/data");
      Module.FS.mount(Module.IDBFS, {}, "/data");
      Module.addRunDependency("store");
      Module.FS.syncfs(true, (err) => {
        if (err) console.error("quillast: the browser's store could not be read: " + err);
        Module.removeRunDependency("store");
      });
    }],
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    setStatus: (t) => { progress.textContent = t.replace(/\(.*\)/, "").trim(); },
    quillastFirstFrame: () => {
      marks.firstFrame = performance.now();
      status.style.display = "none";
    },
    quillastFailed: (why) => { status.style.display = ""; status.firstChild.textContent = "The game could not start: " + why; },
    quillastSyncStore: syncStore,
    quillastDownload: (name, text) => {
      const a = document.getElementById("save");
      if (a.href) URL.revokeObjectURL(a.href);
      a.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
      a.download = name;
      a.style.display = "block";
      a.click();
      setTimeout(() => { a.style.display = "none"; }, 8000);
    },
  });

  // Hidden is the player away: the game pauses, and the store is written out at once.
  document.addEventListener("visibilitychange", () => {
    if (Module._quillast_page_visible) Module._quillast_page_visible(document.hidden ? 0 : 1);
  });
  window.addEventListener("pagehide", () => { if (Module._quillast_flush_store) Module._quillast_flush_store(); });

  // Browsers start sound only after a gesture: the first touch, click or key resumes it.
  function unlockAudio() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== "running") ctx.resume();
    if (!ctx || ctx.state === "running") {
      for (const e of ["touchend", "mouseup", "keydown"]) document.removeEventListener(e, unlockAudio, true);
    }
  }
  for (const e of ["touchend", "mouseup", "keydown"]) document.addEventListener(e, unlockAudio, true);

  // No zoom, scroll or text selection from a double tap or a pinch; the game takes every touch.
  for (const e of ["touchstart", "touchmove", "gesturestart", "dblclick"]) {
    document.addEventListener(e, (ev) => { if (ev.cancelable && (e !== "touchstart" || ev.touches.length > 1 || ev.target === canvas)) ev.preventDefault(); }, { passive: false });
  }

  // A phone shows its keyboard only for a focused input: while a text box of the game has the
  // focus, a hidden input of the page holds it, and what is typed there goes to the game as text.
  // Its key presses stop here (the game would read them as typed text a second time); Backspace,
  // Enter and the like go on to the game as keys.
  const keys = document.getElementById("keys");
  function sendText(text) {
    if (!text || !Module._quillast_paste) return;
    const p = Module.allocateUTF8(text);
    Module._quillast_paste(p);
    Module._free(p);
  }
  Module.quillastTextInput = (on) => { if (on) keys.focus({ preventScroll: true }); else keys.blur(); };
  keys.addEventListener("keypress", (ev) => ev.stopPropagation());
  keys.addEventListener("input", () => { sendText(keys.value); keys.value = ""; });

  // A paste goes to the focused text box as typed text (the import box takes a whole save).
  document.addEventListener("paste", (ev) => {
    sendText((ev.clipboardData || window.clipboardData).getData("text"));
    ev.preventDefault();
  });

  if ("serviceWorker" in navigator && (location.protocol === "https:" || location.hostname === "127.0.0.1" || location.hostname === "localhost")) {
    navigator.serviceWorker.register("sw.js").catch((e) => console.warn("quillast: no offline copy: " + e));
  }

  if (params.get("test") === "1") {
    window.quillast = {
      // Node path -> visible label text, as a headless run prints them.
      labels: () => {
        const out = {};
        const text = Module.UTF8ToString(Module._quillast_labels());
        for (const line of text.split("\n")) {
          const m = /^  (.+?): (.*)$/.exec(line);
          if (m) out[m[1]] = m[2];
        }
        return out;
      },
      press: (path) => Module.ccall("quillast_press", "number", ["string"], [path]) === 1,
      ready: () => !!marks.firstFrame,
      // Milliseconds each recent frame took inside the frame callback (benchmarks).
      frameMs: () => Module.UTF8ToString(Module._quillast_frame_ms()).split("\n").filter(Boolean).map(Number),
      memoryBytes: () => Module.HEAP8.length,
      marks: () => ({ firstFrame: marks.firstFrame, storeWrites: Module.quillastStoreWrites }),
      flushStore: () => syncStore(),
      storeIdle: () => !syncing,
    };
  }
})();
