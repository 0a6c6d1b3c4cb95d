# OpenImageIO for the reference host and the benchmarks, with the include fix-up below.
#
# Debian's Imath package lists its Python module (Imath::PyImath_Python3_11) among its CMake
# targets, but ships that library in python3-imath, which nothing here needs; every
# find_package(OpenImageIO) then prints ten lines about the missing file. Imath is therefore
# found first with status messages held back, and the check that matters is made here in their
# place: the library of Imath::Imath, which OpenImageIO links, must exist. Warnings and errors
# are never held back, and a missing Imath fails in find_package(OpenImageIO) as before.
if(NOT TARGET Imath::Imath)
  set(kivo_saved_log_level "${CMAKE_MESSAGE_LOG_LEVEL}")
  set(CMAKE_MESSAGE_LOG_LEVEL NOTICE)
  find_package(Imath CONFIG QUIET)
  set(CMAKE_MESSAGE_LOG_LEVEL "${kivo_saved_log_level}")
  unset(kivo_saved_log_level)
  if(TARGET Imath::Imath)
    get_target_property(kivo_imath_configs Imath::Imath IMPORTED_CONFIGURATIONS)
    foreach(config IN LISTS kivo_imath_configs)
      get_target_property(kivo_imath_file Imath::Imath IMPORTED_LOCATION_${config})
      if(kivo_imath_file AND NOT EXISTS "${kivo_imath_file}")
        message(FATAL_ERROR "Imath::Imath names ${kivo_imath_file}, which does not exist")
      endif()
    endforeach()
    unset(kivo_imath_configs)
    unset(kivo_imath_file)
  endif()
endif()
find_package(OpenImageIO CONFIG REQUIRED)

# Debian's OpenImageIO package names include folders of optional libraries (OpenCV) that need
# not be installed; keep only the folders that exist.
foreach(target OpenImageIO::OpenImageIO OpenImageIO::OpenImageIO_Util)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT dirs)
    continue()
  endif()
  set(existing "")
  foreach(dir IN LISTS dirs)
    if(EXISTS "${dir}")
      list(APPEND existing "${dir}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${existing}")
endforeach()
