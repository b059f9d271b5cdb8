# The one place for the platform's names. Everything else (C++, the page script, tests)
# takes them from here through the generated header or configured files.
set(VEBRO_PLATFORM_DOMAIN "vebro.io" CACHE STRING "Platform domain")
set(VEBRO_APP_HOST "app.vebro.io" CACHE STRING "Platform app host (host of the built-in start address)")
set(VEBRO_SECOND_HOST "www.vebro.io" CACHE STRING "Second platform host")

configure_file(${CMAKE_CURRENT_LIST_DIR}/platform_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/calvory/platform_settings.h @ONLY)
add_library(calvory_settings INTERFACE)
add_library(calvory::settings ALIAS calvory_settings)
target_include_directories(calvory_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
