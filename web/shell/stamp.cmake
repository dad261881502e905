# Copies the page's shell beside the built program and stamps the service worker with a digest
# of the build, so a new build takes the place of the one a browser has cached.
file(MD5 ${SITE}/quillast.wasm wasm)
file(MD5 ${SITE}/quillast.data data)
file(MD5 ${SITE}/quillast.js js)
string(MD5 version "${wasm}${data}${js}")
string(SUBSTRING ${version} 0 12 version)
foreach(f index.html page.js manifest.webmanifest)
  configure_file(${SHELL}/${f} ${SITE}/${f} COPYONLY)
endforeach()
configure_file(${ICON} ${SITE}/icon.svg COPYONLY)
set(QUILLAST_BUILD ${version})
configure_file(${SHELL}/sw.js ${SITE}/sw.js @ONLY)
