# Cross build for 32-bit Windows in Microsoft's C++ ABI: clang for i686-pc-windows-msvc, linked
# by lld-link. No Microsoft header or library is used: the C headers are mingw-w64's, the C++
# headers mingw-w64's libstdc++ used header-only, and the few runtime pieces that a module
# needs without a C runtime library come from support/platform/msabi_*.cpp and import
# libraries made from the .def lists of msvcrt.dll and kernel32.dll (cmake/MsAbi.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KIVO_MSABI ON)

set(kivo_msabi_target i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${kivo_msabi_target})
set(CMAKE_CXX_COMPILER_TARGET ${kivo_msabi_target})
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)
set(KIVO_DLLTOOL llvm-dlltool-14)

# Nothing links before the runtime pieces exist, so the compiler checks stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No C runtime library is linked; every module brings its own start-up code.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")

set(kivo_mingw_cxx /usr/lib/gcc/i686-w64-mingw32/12-posix/include/c++)
# mingw-w64's headers take the compiler for GCC (their __MINGW32__ branches) but keep the
# Microsoft keywords: __declspec stays the compiler's own.
set(kivo_msabi_flags
  "-fgnuc-version=12 -D__MINGW32__ -D_X86_=1 \"-D__declspec(x)=__declspec(x)\" -isystem /usr/share/mingw-w64/include")
set(CMAKE_C_FLAGS_INIT "${kivo_msabi_flags}")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${kivo_mingw_cxx} \
-isystem ${kivo_mingw_cxx}/i686-w64-mingw32 ${kivo_msabi_flags} -fexceptions -fcxx-exceptions")
# Each module names the import libraries it links (cmake/MsAbi.cmake), none by default.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
# Handlers are found through the exception registration chain, not a safe-handler table.
# The compiler driver links, and sees the C++ flags (-nostdinc++) there too.
set(kivo_msabi_link
  "-fuse-ld=lld -nostdlib -Wno-unused-command-line-argument -Xlinker /nodefaultlib -Xlinker /safeseh:no")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${kivo_msabi_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${kivo_msabi_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${kivo_msabi_link}")

set(CMAKE_FIND_ROOT_PATH /nonexistent)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
