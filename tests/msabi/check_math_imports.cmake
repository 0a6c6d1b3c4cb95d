# Checks that a Windows module imports none of the C runtime's functions whose results IEEE 754
# leaves to the implementation (the platforms' libraries differ in the last bit, so none may
# decide a result of the query path):
#   cmake -DMODULE=<dll> -DTOOL=<objdump> -P check_math_imports.cmake
# Reads the import table that `objdump -p` prints: a "DLL Name:" line, then one line per
# imported name (address, hint, name).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/module_tables.cmake)
kivo_require_settings(check_math_imports MODULE TOOL)

set(forbidden sin cos tan pow exp log log10 sinh cosh tanh asin acos atan atan2 _hypot hypot
  fmod sinf cosf powf expf)

kivo_tool_lines(check_math_imports lines "${TOOL}" -p "${MODULE}")

set(dll "")
set(imports 0)
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    set(dll "")
  elseif(NOT dll STREQUAL "" AND line MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+ +([^ ]+)$")
    math(EXPR imports "${imports} + 1")
    if(CMAKE_MATCH_1 IN_LIST forbidden)
      list(APPEND found "${dll}:${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
# A module of the plug-in imports at least its allocator: none read means a format not parsed.
if(imports EQUAL 0)
  message(FATAL_ERROR "check_math_imports: no imports read from ${MODULE}")
endif()
if(found)
  message(FATAL_ERROR "check_math_imports: ${MODULE} imports ${found}")
endif()
message(STATUS "check_math_imports: ${MODULE}: ${imports} imports, no C runtime maths")
