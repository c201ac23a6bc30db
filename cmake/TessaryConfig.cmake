# The Tessary effect SDK. A plug-in project needs only:
#   find_package(Tessary REQUIRED)
#   add_library(myfx MODULE myfx.cpp)
#   target_link_libraries(myfx PRIVATE Tessary::fx)
# Tessary::audio is there for effects that play sound through the player's device.
include("${CMAKE_CURRENT_LIST_DIR}/TessaryTargets.cmake")
