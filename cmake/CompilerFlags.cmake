# Warnings, floating-point rules and sanitizers shared by every target.

add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
if(KIVO_WERROR)
  add_compile_options(-Werror)
endif()

# Single and double precision are fixed where the texture computes, so both builds must give
# the same bits: no contraction into fused multiply-adds, no fast-math, and SSE2 arithmetic
# instead of x87 extended precision on i686.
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
