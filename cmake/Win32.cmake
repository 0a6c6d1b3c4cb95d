# What the 32-bit Windows cross build needs around the compiler: the compiler's runtime DLLs
# beside the programs, and a Wine launcher whose prefix lives in the build tree.

# Every module links the runtime DLLs rather than a static copy of the runtime each: only then
# does the allocation-failure exception (char *) cross from the plug-in DLL into the host.
# The Microsoft-ABI build (KIVO_MSABI) links no compiler runtime DLL.
set(KIVO_RUNTIME_DLLS libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
if(KIVO_MSABI)
  set(KIVO_RUNTIME_DLLS "")
endif()
set(runtime_copies "")
foreach(dll IN LISTS KIVO_RUNTIME_DLLS)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  # -print-file-name answers the bare name when it finds nothing.
  if(NOT status EQUAL 0 OR NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  file(REAL_PATH "${dll_path}" dll_path)
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
  add_custom_command(
    OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll_path} ${copy}
    DEPENDS ${dll_path}
    COMMENT "Copying ${dll} beside the programs"
    VERBATIM)
  list(APPEND runtime_copies ${copy})
endforeach()
# Built with everything, and a dependency of every test executable (kivo_test_suite).
add_custom_target(kivo_runtime_dlls ALL DEPENDS ${runtime_copies})

# Programs run through bin/wine-run: it points WINEPREFIX into the build tree, silences Wine,
# and creates the prefix once, under a lock, when the first program starts.
set(KIVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
find_program(KIVO_WINE wine REQUIRED)
find_program(KIVO_WINEBOOT wineboot REQUIRED)
find_program(KIVO_WINESERVER wineserver REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
