# Checks that a Linux module needs no symbol version newer than what the oldest system it must
# load on provides: glibc 2.28 and the libstdc++ and libgcc_s of GCC 8 (Rocky/RHEL 8).
#   cmake -DMODULE=<file.so> -DTOOL=<objdump> -P check_symbol_versions.cmake
# Reads the dynamic symbol table that `objdump -T` prints, one line per symbol ending in
# "<version> <name>"; the symbols that the module imports (section *UND*) carry the version they
# were bound to, as "(GLIBC_2.2.5)", or "Base" when unversioned. A version of a family with no
# limit here fails as well, so that a new dependency is decided on, not let through.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/module_tables.cmake)
kivo_require_settings(check_symbol_versions MODULE TOOL)
if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "check_symbol_versions: no module at ${MODULE}")
endif()

# The newest version of each family that glibc 2.28 (libc, libm, libdl, libpthread), GCC 8's
# libstdc++ and GCC 8's libgcc_s define.
set(limit_GLIBC 2.28)
set(limit_GLIBCXX 3.4.25)
set(limit_CXXABI 1.3.11)
set(limit_GCC 7.0.0)

kivo_tool_lines(check_symbol_versions lines "${TOOL}" -T "${MODULE}")

set(versioned 0)  # imports bound to a version
set(too_new "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "\\*UND\\*.*[ \t]\\(?([A-Z][A-Z0-9_]*)_([0-9]+(\\.[0-9]+)*)\\)?[ \t]+([^ \t]+)$")
    continue()
  endif()
  set(family "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_4}")
  math(EXPR versioned "${versioned} + 1")
  if(NOT DEFINED limit_${family})
    list(APPEND too_new "${name}@${family}_${version} (no limit for ${family})")
  elseif(version VERSION_GREATER limit_${family})
    list(APPEND too_new "${name}@${family}_${version}")
  endif()
endforeach()
# Every module of ours imports its allocator from glibc: none read means a format not parsed.
if(versioned EQUAL 0)
  message(FATAL_ERROR "check_symbol_versions: no versioned symbol read from ${MODULE}")
endif()
if(too_new)
  list(JOIN too_new "\n  " listing)
  message(FATAL_ERROR "check_symbol_versions: ${MODULE} needs versions newer than GLIBC_"
    "${limit_GLIBC}, GLIBCXX_${limit_GLIBCXX}, CXXABI_${limit_CXXABI}, GCC_${limit_GCC}:\n"
    "  ${listing}")
endif()
message(STATUS "check_symbol_versions: ${MODULE}: ${versioned} versioned symbols, none newer "
  "than GLIBC_${limit_GLIBC}, GLIBCXX_${limit_GLIBCXX}, CXXABI_${limit_CXXABI}, GCC_${limit_GCC}")
