# Initial cache of the fuzz build (cmake -C fuzz/settings.cmake): clang, and every target of the
# tree compiled with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage
# instrumentation, so that the plug-in and the host library it is loaded beside report and
# steer the fuzzing as the targets do. The sanitizer runtime is the shared one, which lets the
# plug-in keep -Wl,--no-undefined: its runtime references resolve against that library.
set(CMAKE_C_COMPILER clang-14 CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++-14 CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(KIVO_BUILD_FUZZ ON CACHE BOOL "")
set(KIVO_BUILD_RENDER ON CACHE BOOL "")
set(KIVO_BUILD_TESTS OFF CACHE BOOL "")
set(KIVO_BUILD_BENCH OFF CACHE BOOL "")

set(instrumentation
  "-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS "${instrumentation}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${instrumentation}" CACHE STRING "")

execute_process(
  COMMAND clang++-14 -print-file-name=libclang_rt.asan-x86_64.so
  OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(runtime_dir "${runtime}" DIRECTORY)
set(runtime_link "-shared-libasan -Wl,-rpath,${runtime_dir}")
set(CMAKE_EXE_LINKER_FLAGS "${runtime_link}" CACHE STRING "")
set(CMAKE_SHARED_LINKER_FLAGS "${runtime_link}" CACHE STRING "")
set(CMAKE_MODULE_LINKER_FLAGS "${runtime_link}" CACHE STRING "")
