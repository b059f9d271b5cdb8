# cmake -DSRC=script.js -DDST=script.cpp -P embed_js.cmake
# Writes the script as a C++ byte string (hex escapes, so no delimiter can clash).
foreach(var SRC DST)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "embed_js: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/EmbedText.cmake)
embed_text_literal(${SRC} lines byte_len)
file(WRITE ${DST} "// Generated from ${SRC}; do not edit.
#include <string_view>

#include \"framework/context.h\"

namespace fw {
namespace {
constexpr char kPageApi[] =
${lines};
}  // namespace

std::string_view page_api_script() { return {kPageApi, ${byte_len}}; }

}  // namespace fw
")
