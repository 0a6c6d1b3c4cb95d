# Warnings, floating-point rules and sanitizers.

# The warnings are the project's own: kivo_apply_warnings puts them on the targets built from
# this checkout, never on outside code built beside them (GoogleTest's sources in the cross
# builds), whose warnings are not ours to turn into errors.
set(KIVO_WARNING_OPTIONS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
if(KIVO_WERROR)
  list(APPEND KIVO_WARNING_OPTIONS -Werror)
endif()

# kivo_apply_warnings(): adds KIVO_WARNING_OPTIONS to every target that compiles sources of
# this checkout, in every folder below the top one whose sources lie inside it. Called once,
# after the last folder has been added, so that a new target needs nothing of its own.
function(kivo_apply_warnings)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${folder}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE ${KIVO_WARNING_OPTIONS})
      endif()
    endforeach()
  endwhile()
endfunction()

# Single and double precision are fixed where the texture computes, so both builds must give
# the same bits: no contraction into fused multiply-adds, no fast-math, and SSE2 arithmetic
# instead of x87 extended precision on i686. These decide results, so they hold for every
# target, outside code included.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(KIVO_SANITIZE)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC links its sanitizer runtimes into shared objects as well, which is what lets the
    # plug-in keep -Wl,--no-undefined; other compilers leave those symbols undefined.
    message(FATAL_ERROR "KIVO_SANITIZE needs GCC on Linux")
  endif()
  add_compile_options(-fsanitize=${KIVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KIVO_SANITIZE})
endif()
