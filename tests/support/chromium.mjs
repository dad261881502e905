// Debian's chromium for the browser tests: where it is, and how it is started headless.
import { execFileSync } from "node:child_process";

// QUILLAST_CHROMIUM, else the first chromium on PATH; "" when there is none.
export function findChromium() {
  if (process.env.QUILLAST_CHROMIUM) return process.env.QUILLAST_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  return "";
}

// Without the background-networking flags chromium keeps dialling out of a closed network.
export const chromiumArgs = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];
