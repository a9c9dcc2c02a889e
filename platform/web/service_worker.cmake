# Writes the page's service worker from its template: the files it keeps
# (KEPT_FILES, comma-separated, in PAGE_DIR) and a cache named by their hash.
#   cmake -DPAGE_DIR=... -DKEPT_FILES=a,b -DTEMPLATE=...in -DOUTPUT=... -P service_worker.cmake
string(REPLACE "," ";" files "${KEPT_FILES}")
set(digests "")
set(quoted "")
foreach(file IN LISTS files)
  file(SHA256 "${PAGE_DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  list(APPEND quoted "\"${file}\"")
endforeach()
string(SHA256 hash "${digests}")
string(SUBSTRING "${hash}" 0 16 PAGE_HASH)
list(JOIN quoted ", " PAGE_FILES)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
