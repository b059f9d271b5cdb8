# cmake -DSRC=script.js -DDST=script.cpp -P embed_js.cmake
# Writes the script as a C++ byte string (hex escapes, so no delimiter can clash).
foreach(var SRC DST)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "embed_js: ${var} is not set")
  endif()
endforeach()
file(READ ${SRC} hex HEX)
string(LENGTH "${hex}" hex_len)
set(lines "")
set(pos 0)
while(pos LESS hex_len)
  string(SUBSTRING "${hex}" ${pos} 64 chunk)
  string(REGEX REPLACE "(..)" "\\\\x\\1" chunk "${chunk}")
  string(APPEND lines "    \"${chunk}\"\n")
  math(EXPR pos "${pos} + 64")
endwhile()
if(lines STREQUAL "")
  set(lines "    \"\"\n")
endif()
math(EXPR byte_len "${hex_len} / 2")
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
