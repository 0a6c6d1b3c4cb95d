# kivo_layer(name sources...): an object library of the plug-in's code. Every layer is
# linked into the plug-in; a unit test suite links the layers it needs by name.
set_property(GLOBAL PROPERTY KIVO_LAYERS "")
function(kivo_layer name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kivo_model)
  set_property(GLOBAL APPEND PROPERTY KIVO_LAYERS ${name})
endfunction()
