# GoogleTest as GTest::gtest and GTest::gtest_main (and GTest::gmock, GTest::gmock_main) on
# both builds: Debian's installed libraries natively, Debian's sources for the cross build.

if(NOT CMAKE_CROSSCOMPILING)
  # GLOBAL: folders outside tests/ that declare suites (render/) see the targets too.
  find_package(GTest REQUIRED GLOBAL)
  return()
endif()

set(KIVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${KIVO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KIVO_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest is built only as far as the test executables need it, with its own warning
# settings: the project's (kivo_apply_warnings) stay on the project's targets.
add_subdirectory(${KIVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  # Recent GoogleTest versions declare these names themselves.
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
