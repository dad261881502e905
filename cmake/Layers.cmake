# One static library per layer folder: quillast_<name>, built from every .cpp under the folder.
# Headers are included from the project root ("platform/node.h"), so the folder names the layer.
set(QUILLAST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Where the programs read assets/ from: the source tree, or the web build's packed files.
if(NOT QUILLAST_ASSETS_PATH)
  set(QUILLAST_ASSETS_PATH "${PROJECT_SOURCE_DIR}/assets")
endif()

# EXCLUDE names files of the folder left out of this build (one platform's half of a pair).
function(quillast_layer name)
  cmake_parse_arguments(L "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A folder's main*.cpp is a program, not part of its library.
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/main(_[a-z]+)?\\.cpp$")
  foreach(f ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    # Written only when it changes, so a re-configure does not rebuild what links the layer.
    file(CONFIGURE OUTPUT ${stub} CONTENT "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(quillast_${name} STATIC ${srcs})
  target_include_directories(quillast_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(quillast_${name} PRIVATE ${QUILLAST_WARNINGS})
  target_compile_definitions(quillast_${name} PUBLIC QUILLAST_ASSETS_DIR="${QUILLAST_ASSETS_PATH}")
  target_link_libraries(quillast_${name} PUBLIC ${L_DEPS})
endfunction()
