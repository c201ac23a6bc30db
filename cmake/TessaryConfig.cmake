# The Tessary effect SDK. A plug-in project needs only:
#   find_package(Tessary REQUIRED)
#   add_library(myfx MODULE myfx.cpp)
#   target_link_libraries(myfx PRIVATE Tessary::fx)
# Tessary::fx brings the SDK headers, the shared library libtessary_fx.so
# (the log and the tag lookups, one copy shared with the player) and OpenGL
# with GLU for drawing. Tessary::audio is there for effects that play sound
# through the player's device.
include(CMakeFindDependencyMacro)
if(NOT DEFINED OpenGL_GL_PREFERENCE)
  set(OpenGL_GL_PREFERENCE GLVND)
endif()
find_dependency(OpenGL COMPONENTS OpenGL)
include("${CMAKE_CURRENT_LIST_DIR}/TessaryTargets.cmake")
