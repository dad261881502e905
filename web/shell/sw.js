// Keeps the game's files so the page starts and plays with no network. Everything but the
// WebSocket is served from this build's cache first; a new build (a new stamp) replaces it.
const CACHE = "quillast-@QUILLAST_BUILD@";
const FILES = ["./", "index.html", "page.js", "quillast.js", "quillast.wasm", "quillast.data",
               "manifest.webmanifest", "icon.svg", "icon-192.png", "icon-512.png", "apple-touch-icon.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("quillast-") && k !== CACHE)
                                       .map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== "GET" || url.origin !== self.location.origin || url.pathname.endsWith("/ws")) return;
  // The page's own address with its parameters is the same page.
  const key = req.mode === "navigate" ? "index.html" : req;
  event.respondWith(
    caches.open(CACHE).then((c) =>
      c.match(key, { ignoreSearch: req.mode === "navigate" }).then((hit) => hit || fetch(req))));
});
