# What the checks of built modules share (check_exports, check_boundary, check_math_imports,
# check_symbol_versions): their -D settings, and a module's table as a binary tool prints it.

# Fails, naming check, unless every variable named after it is set and not empty.
function(kivo_require_settings check)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${check}: ${var} is not set")
    endif()
  endforeach()
endfunction()

# kivo_tool_lines(check out tool arg...): runs tool with the args and sets out to its standard
# output as a list of lines (a ';' in a line kept as "<semicolon>"); fails, naming check, when
# the tool does.
function(kivo_tool_lines check out tool)
  execute_process(COMMAND "${tool}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${check}: ${tool} ${shown} failed (${result}): ${errors}")
  endif()
  string(REPLACE ";" "<semicolon>" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
