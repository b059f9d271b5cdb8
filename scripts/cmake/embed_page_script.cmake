# cmake -DBRIDGE=a.js -DGUARD=b.js -DDOMAIN=... -DOUT_JS=... -DOUT_CPP=... -P embed_page_script.cmake
# Joins the parts with one blank line, fills in the domain, and writes the text both as a file
# (for the tests) and as a C++ byte string (for the library). No trailing newline.
foreach(var BRIDGE GUARD DOMAIN OUT_JS OUT_CPP)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "embed_page_script: ${var} is not set")
  endif()
endforeach()
# The domain goes into a quoted JavaScript literal: allow host name characters only.
if(NOT DOMAIN MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
  message(FATAL_ERROR "embed_page_script: '${DOMAIN}' is not a lower-case domain name")
endif()

set(text "")
foreach(part ${BRIDGE} ${GUARD})
  file(READ ${part} body)
  string(REGEX REPLACE "[\r\n]+$" "" body "${body}")
  if(NOT text STREQUAL "")
    string(APPEND text "\n\n")
  endif()
  string(APPEND text "${body}")
endforeach()
string(REPLACE "@VEBRO_PLATFORM_DOMAIN@" "${DOMAIN}" text "${text}")
if(text MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "embed_page_script: unfilled placeholder ${CMAKE_MATCH_0}")
endif()

file(WRITE ${OUT_JS} "${text}")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/EmbedText.cmake)
embed_text_literal(${OUT_JS} lines)

file(WRITE ${OUT_CPP}
"// Generated from scripts/*.js by embed_page_script.cmake; do not edit.
#include \"scripts/desktop_bridge_script.h\"

namespace calvory::scripts {
namespace {
constexpr char kText[] =
${lines};
}  // namespace

std::string_view desktop_bridge_script() {
  return std::string_view(kText, sizeof(kText) - 1);
}

}  // namespace calvory::scripts
")
