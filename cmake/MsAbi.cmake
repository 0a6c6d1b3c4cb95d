# The runtime pieces of the 32-bit Windows build in Microsoft's ABI (cmake/clang-msvc-i686.cmake),
# which links no C runtime library: import libraries of msvcrt.dll and kernel32.dll made from
# .def lists, and the static libraries of the runtime pieces: the C runtime's, which every
# module links, the global allocation functions and libstdc++'s error paths, which only the
# modules that need them link.

# kivo_msabi_import_library(name def): lib/<name>.lib from a .def list, the stdcall names'
# @ sizes dropped from the names imported (-k), as the DLLs export them undecorated.
function(kivo_msabi_import_library name def)
  set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name}.lib)
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${KIVO_DLLTOOL} -m i386 -k -d ${def} -l ${lib}
    DEPENDS ${def}
    COMMENT "Making the import library ${name}.lib"
    VERBATIM)
  add_custom_target(${name}_import DEPENDS ${lib})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${lib})
  add_dependencies(${name} ${name}_import)
endfunction()

set(platform ${PROJECT_SOURCE_DIR}/support/platform)
kivo_msabi_import_library(msvcrt ${platform}/msvcrt.def)
kivo_msabi_import_library(kernel32 ${platform}/kernel32.def)

# What every module needs: the DLL and program entry points, static initializers and exit list,
# the TLS directory of a module with thread_local data, the type_info virtual table, the C99
# functions that msvcrt.dll lacks, and its streams as mingw-w64's stdio.h names them.
add_library(kivo_msabi_crt STATIC
  ${platform}/msabi_runtime.cpp
  ${platform}/msabi_tls.cpp
  ${platform}/msabi_dll_entry.cpp
  ${platform}/msabi_exe_entry.cpp
  ${platform}/msabi_math.cpp
  ${platform}/msabi_stdio.cpp)
target_include_directories(kivo_msabi_crt PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kivo_msabi_crt PUBLIC msvcrt kernel32)

# libstdc++'s out-of-line error paths, for the modules whose code uses a container of the C++
# library's headers (the plug-in). kivo.dll keeps its data in containers of its own and links
# no part of it: a libstdc++ symbol that kivo came to need would fail its link.
add_library(kivo_msabi_libstdcxx STATIC ${platform}/msabi_libstdcxx.cpp)
target_link_libraries(kivo_msabi_libstdcxx PUBLIC kivo_msabi_crt)

# For modules without an allocator of their own (kivo.dll, the test host): operator new on
# msvcrt's heap.
add_library(kivo_msabi_heap STATIC ${platform}/msabi_operator_new.cpp)
target_link_libraries(kivo_msabi_heap PUBLIC kivo_msabi_crt)

# mingw-w64's math.h defines inline float forms (powf calling pow, coshf calling cosh, ...) that
# the compiler emits into every object that includes <cmath>, called or not, and a link with
# debug information keeps every section (/debug implies /opt:noref): each module would import
# pow, exp, cosh, sinh, tanh and _hypot from msvcrt.dll without calling them. Dropping the
# sections that nothing references keeps those imports out, and the runtime pieces are
# compiled a function to a section so that their unused ones (hypot, which calls _hypot) go
# too; tests/msabi checks the plug-in's imports.
target_compile_options(kivo_msabi_crt PRIVATE -ffunction-sections)
target_compile_options(kivo_msabi_libstdcxx PRIVATE -ffunction-sections)
target_link_options(kivo_msabi_crt INTERFACE "LINKER:/opt:ref")
