# The Tessary effect SDK. A plug-in project needs only:
#   find_package(Tessary 1 REQUIRED)
#   add_library(myfx MODULE myfx.cpp)
#   target_link_libraries(myfx PRIVATE Tessary::fx)
# and includes <tessary/fx/effect.h>. Tessary::fx brings the SDK headers, the
# shared library libtessary_fx.so (the log, the tag lookups, the param
# helpers: one copy shared with the player) and OpenGL with GLU for drawing.
# Tessary::audio is there for effects that play sound through the player's
# device. The components are fx and audio; asking for any other fails.
include(CMakeFindDependencyMacro)
if(NOT DEFINED OpenGL_GL_PREFERENCE)
  set(OpenGL_GL_PREFERENCE GLVND)
endif()
find_dependency(OpenGL COMPONENTS OpenGL)
include("${CMAKE_CURRENT_LIST_DIR}/TessaryTargets.cmake")

foreach(component IN LISTS Tessary_FIND_COMPONENTS)
  if(TARGET Tessary::${component})
    set(Tessary_${component}_FOUND TRUE)
  else()
    set(Tessary_${component}_FOUND FALSE)
    if(Tessary_FIND_REQUIRED_${component})
      set(Tessary_FOUND FALSE)
      string(APPEND Tessary_NOT_FOUND_MESSAGE
        "Tessary has no component \"${component}\" (it has: fx audio). ")
    endif()
  endif()
endforeach()
