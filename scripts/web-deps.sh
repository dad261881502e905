#!/usr/bin/env bash
# Builds the libraries of the web build from Debian's source packages with emscripten, into a
# cache outside the tree (${QUILLAST_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillast-web}).
# Emscripten's own ports would download at build time; these come from the apt source lists that
# scripts/install-deps.sh enables. A library already built at the same source version is kept.
# Prints the install prefix as its last line.
set -euo pipefail
cache=${QUILLAST_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillast-web}
prefix=$cache/prefix
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$cache/src" "$cache/build" "$cache/stamps" "$prefix/include" "$prefix/lib"
# Emscripten's optimiser needs Debian's node-acorn, which a node from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
flags="-O2"

# The source package's version, as apt knows it (the stamp and folder name).
version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | head -n1 | tr ':~' '__'; }

# Unpacks a Debian source package once; prints its folder.
fetch() {
  local pkg=$1 ver dir
  ver=$(version "$pkg")
  [ -n "$ver" ] || { echo "web-deps: no source package $pkg (are the deb-src lists enabled? run scripts/install-deps.sh)" >&2; exit 1; }
  dir="$cache/src/$pkg-$ver"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -q "$pkg" >apt-source.log 2>&1) || {
      cat "$dir.tmp/apt-source.log" >&2
      exit 1
    }
    local top
    top=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$top" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# name, source package, then the CMake options; skipped when built at this version already.
cmake_lib() {
  local name=$1 pkg=$2
  shift 2
  local ver stamp src
  ver=$(version "$pkg")
  # The options are part of the stamp: a changed recipe builds again.
  stamp="$cache/stamps/$name-$ver-$(echo "$flags $*" | md5sum | cut -c1-8)"
  [ -f "$stamp" ] && return 0
  src=$(fetch "$pkg")
  echo "web-deps: building $name $ver" >&2
  rm -rf "$cache/build/$name"
  emcmake cmake -S "$src" -B "$cache/build/$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" \
    >"$cache/build/$name.log" 2>&1 &&
    cmake --build "$cache/build/$name" -j "$jobs" >>"$cache/build/$name.log" 2>&1 &&
    cmake --install "$cache/build/$name" >>"$cache/build/$name.log" 2>&1 || {
    tail -n 40 "$cache/build/$name.log" >&2
    echo "web-deps: $name failed; the whole log is $cache/build/$name.log" >&2
    exit 1
  }
  touch "$stamp"
}

# zlib: its own configure (Debian's copy drops the files its CMake list names for Windows).
zlib_ver=$(version zlib)
if [ ! -f "$cache/stamps/zlib-$zlib_ver" ]; then
  src=$(fetch zlib)
  echo "web-deps: building zlib $zlib_ver" >&2
  rm -rf "$cache/build/zlib" && cp -r "$src" "$cache/build/zlib"
  log="$cache/build/zlib.log"
  (cd "$cache/build/zlib" && CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix" >"$log" 2>&1 &&
    emmake make -j "$jobs" libz.a >>"$log" 2>&1 && cp libz.a "$prefix/lib/" && cp zlib.h zconf.h "$prefix/include/") ||
    { tail -n 40 "$log" >&2; echo "web-deps: zlib failed; the whole log is $log" >&2; exit 1; }
  touch "$cache/stamps/zlib-$zlib_ver"
fi
cmake_lib libpng libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib freetype freetype -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib box2d box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
cmake_lib sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
cmake_lib sdl2_image libsdl2-image -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
cmake_lib sdl2_ttf libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
cmake_lib sdl2_mixer libsdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON

# SQLite's source tree makes its one-file amalgamation with host tools (tclsh, a host compiler);
# that one file is then compiled for the web.
sqlite_ver=$(version sqlite3)-r2
if [ ! -f "$cache/stamps/sqlite3-$sqlite_ver" ]; then
  src=$(fetch sqlite3)
  echo "web-deps: building sqlite3 $sqlite_ver" >&2
  mkdir -p "$cache/build/sqlite3"
  log="$cache/build/sqlite3.log"
  (
    cd "$cache/build/sqlite3"
    [ -f sqlite3.c ] || { "$src/configure" --disable-tcl >"$log" 2>&1 && make -j "$jobs" sqlite3.c >>"$log" 2>&1; }
    # No threads in the page, and no file locking between processes: one tab owns the store.
    # A short write-ahead log: the page writes the whole file and its log to IndexedDB each time.
    emcc $flags -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_WAL_AUTOCHECKPOINT=64 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
      -DSQLITE_OMIT_DEPRECATED -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o >>"$log" 2>&1
    emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
    cp sqlite3.h sqlite3ext.h "$prefix/include/"
  ) || { tail -n 40 "$log" >&2; echo "web-deps: sqlite3 failed; the whole log is $log" >&2; exit 1; }
  touch "$cache/stamps/sqlite3-$sqlite_ver"
fi

# Header-only libraries come from the host's Debian packages, seen through their own folders only
# (the host's /usr/include as a whole must not leak into the web build).
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
for f in /usr/include/asio.hpp /usr/include/asio; do [ -e "$f" ] && ln -sfn "$f" "$prefix/include/$(basename "$f")"; done
mkdir -p "$prefix/share/cmake"
ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
echo "$prefix"
