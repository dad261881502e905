# Libraries of the web build, from the cache scripts/web-deps.sh fills (QUILLAST_WEB_PREFIX).
set(QUILLAST_ASSETS_PATH "/assets")
add_library(Threads::Threads INTERFACE IMPORTED)

# SDL2 and its companions as static libraries, with what they in turn need.
add_library(quillast_web_sdl2 INTERFACE)
target_include_directories(quillast_web_sdl2 SYSTEM INTERFACE
  ${QUILLAST_WEB_PREFIX}/include/SDL2 ${QUILLAST_WEB_PREFIX}/include)
foreach(lib SDL2_image SDL2_ttf SDL2_mixer SDL2 freetype png16 z)
  find_library(QUILLAST_WEB_LIB_${lib} NAMES ${lib} PATHS ${QUILLAST_WEB_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
  target_link_libraries(quillast_web_sdl2 INTERFACE ${QUILLAST_WEB_LIB_${lib}})
endforeach()
add_library(PkgConfig::SDL2 ALIAS quillast_web_sdl2)
