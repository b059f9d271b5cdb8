# For the -P scripts that hand a text file to C++ as a constant.
# embed_text_literal(<file> <lines_var> [<size_var>]): the file's bytes as the lines of a C++
# string literal (hex escapes, 32 bytes a line, so no delimiter can clash with the text; an empty
# file gives ""), and how many bytes that is.
function(embed_text_literal file lines_var)
  file(READ ${file} hex HEX)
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
  set(${lines_var} "${lines}" PARENT_SCOPE)
  if(ARGC GREATER 2)
    math(EXPR size "${hex_len} / 2")
    set(${ARGV2} ${size} PARENT_SCOPE)
  endif()
endfunction()
