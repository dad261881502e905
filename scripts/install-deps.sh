#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, only when some are missing.
# Safe to run again: it does nothing once everything is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev libsqlite3-dev libasio-dev
  libpq-dev libhiredis-dev postgresql redis-server
  zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-wqy-microhei
  python3 xvfb
  emscripten chromium dpkg-dev python3-fonttools python3-cairosvg sqlite3
  prometheus
)

# The web build compiles its libraries from Debian's source packages, so apt needs the deb-src
# lines of the same archives. Written once beside the binary lists; left alone when some exist.
enable_sources() {
  if grep -rqs '^\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  local out=/etc/apt/sources.list.d/quillast-deb-src.sources
  local tmp
  tmp=$(mktemp)
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$tmp"
  fi
  if [ ! -s "$tmp" ]; then rm -f "$tmp"; return 1; fi
  echo "enabling Debian source packages in $out"
  "${sudo_cmd[@]}" install -m 0644 "$tmp" "$out"
  rm -f "$tmp"
}

# The stock Pomelo peer of the protocol tests runs on Node.js; a machine that already has node
# (from any source) keeps its own.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
updated=0
if enable_sources; then
  "${sudo_cmd[@]}" apt-get update -q
  updated=1
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
if [ $updated -eq 0 ]; then "${sudo_cmd[@]}" apt-get update -q; fi
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
