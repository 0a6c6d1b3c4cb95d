# Debian's OpenImageIO package names include folders of optional libraries (OpenCV) that need
# not be installed; keep only the folders that exist.
# Include after find_package(OpenImageIO).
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
