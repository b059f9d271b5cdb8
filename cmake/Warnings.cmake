# Warnings are errors on our own targets only, never on third-party code.
function(calvory_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    # GCC 12 reports -Wrestrict false positives inside libstdc++'s string code at -O2.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()
