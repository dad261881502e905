# One static library per layer folder: quillast_<name>, built from every .cpp under the folder.
# Headers are included from the project root ("platform/node.h"), so the folder names the layer.
set(QUILLAST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

function(quillast_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A folder's main.cpp is its program, not part of its library.
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    # Written only when it changes, so a re-configure does not rebuild what links the layer.
    file(CONFIGURE OUTPUT ${stub} CONTENT "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(quillast_${name} STATIC ${srcs})
  target_include_directories(quillast_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(quillast_${name} PRIVATE ${QUILLAST_WARNINGS})
  target_compile_definitions(quillast_${name} PUBLIC QUILLAST_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
  target_link_libraries(quillast_${name} PUBLIC ${L_DEPS})
endfunction()
