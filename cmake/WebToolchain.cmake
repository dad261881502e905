# The web build: Debian's emscripten with the libraries scripts/web-deps.sh built into its cache.
# Every flag the web needs is here, so no source file has to know it is built for a browser.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT QUILLAST_WEB_PREFIX)
  if(DEFINED ENV{QUILLAST_WEB_CACHE})
    set(QUILLAST_WEB_PREFIX "$ENV{QUILLAST_WEB_CACHE}/prefix")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(QUILLAST_WEB_PREFIX "$ENV{XDG_CACHE_HOME}/quillast-web/prefix")
  else()
    set(QUILLAST_WEB_PREFIX "$ENV{HOME}/.cache/quillast-web/prefix")
  endif()
endif()
set(QUILLAST_WEB_PREFIX "${QUILLAST_WEB_PREFIX}" CACHE PATH "the web build's libraries (scripts/web-deps.sh)")
list(APPEND CMAKE_FIND_ROOT_PATH "${QUILLAST_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${QUILLAST_WEB_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLAST_WEB_PREFIX}/lib/pkgconfig")

# Exceptions are off in emscripten unless asked; the routines' symmetric transfer needs tail
# calls. web/compat fills the two gaps of this libc++ (<coroutine>, floating-point <charconv>).
set(_web_flags "-fexceptions -mtail-call -isystem ${CMAKE_CURRENT_LIST_DIR}/../web/compat -Wno-deprecated-experimental-coroutine -Wno-unknown-warning-option")
set(CMAKE_C_FLAGS_INIT "-fexceptions")
set(CMAKE_CXX_FLAGS_INIT "${_web_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -mtail-call")
# -Os, not -O2/-O3: smaller to download, and this clang's coroutine splitting crashes on some of
# the tutorial's routines at -O2.
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "" FORCE)
