# cmake -DDIST_DIR=… -DOUTPUT=… -DBROTLI=… -P EmbedPageAssets.cmake
# Writes a C++ source with every file of DIST_DIR compressed with Brotli, keyed by its absolute
# path ("/index.html", "/assets/…").

if(NOT EXISTS "${DIST_DIR}/index.html")
  message(FATAL_ERROR "The page is not built: ${DIST_DIR}/index.html is missing. "
                      "Build it first with `make build` (or scripts/build-frontend.sh).")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT files)

# Skip the work when no file changed since the last run.
set(stamp "")
foreach(file IN LISTS files)
  file(TIMESTAMP "${DIST_DIR}/${file}" time "%s" UTC)
  file(SIZE "${DIST_DIR}/${file}" size)
  string(APPEND stamp "${file} ${time} ${size}\n")
endforeach()
set(stamp_file "${OUTPUT}.stamp")
if(EXISTS "${OUTPUT}" AND EXISTS "${stamp_file}")
  file(READ "${stamp_file}" previous)
  if(previous STREQUAL stamp)
    return()
  endif()
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
  set(compressed "${OUTPUT}.${index}.br")
  execute_process(COMMAND "${BROTLI}" -q 11 -c "${DIST_DIR}/${file}" OUTPUT_FILE "${compressed}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "brotli could not compress ${DIST_DIR}/${file}")
  endif()
  file(READ "${compressed}" hex HEX)
  file(REMOVE "${compressed}")
  file(SIZE "${DIST_DIR}/${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const std::uint8_t kAsset${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${file}\", kAsset${index}, sizeof(kAsset${index}), ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${DIST_DIR} by cmake/EmbedPageAssets.cmake. Do not edit.
#include \"bridge/assets.hpp\"

namespace zelqor::bridge {
namespace {

${arrays}
const EmbeddedAsset kAssets[] = {
${entries}};

}  // namespace

std::span<const EmbeddedAsset> embedded_page_assets() { return kAssets; }

}  // namespace zelqor::bridge
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
file(WRITE "${stamp_file}" "${stamp}")
