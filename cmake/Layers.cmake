# kivo_layer(name sources...): an object library of the plug-in's code. Every layer is
# linked into the plug-in; a unit test suite links the layers it needs by name. The code is
# compiled with hidden visibility, as the plug-in exports getLibDesc alone: the compiler may
# then inline and call the library's own functions directly, rather than keep each one
# replaceable by another module's definition.
set_property(GLOBAL PROPERTY KIVO_LAYERS "")
function(kivo_layer name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kivo_model)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY KIVO_LAYERS ${name})
endfunction()
