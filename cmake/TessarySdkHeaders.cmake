# The SDK's header set as plug-ins see it: each header copied from the source
# tree to ${TESSARY_SDK_INCLUDE}/tessary/<path>, which is what an install
# holds under include/tessary/ and what this tree's plug-ins include.
#
# The host compiles the same headers from the source tree with TESSARY_HOST
# defined. What only the host may see stands between
#   #ifdef TESSARY_HOST   ...   #endif // TESSARY_HOST
# and what only plug-ins see between
#   #ifndef TESSARY_HOST  ...   #endif // !TESSARY_HOST
# The copy drops the first kind with its lines and keeps the second without
# its two directives, so an installed header never mentions the host's part.

# Removes every block from `open` to `close` (both whole lines) from `text`;
# with KEEP, keeps what lies between them.
function(_tessary_strip_blocks text_var open close)
  cmake_parse_arguments(ARG "KEEP" "" "" ${ARGN})
  set(text "${${text_var}}")
  set(result "")
  while(TRUE)
    string(FIND "${text}" "${open}\n" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(LENGTH "${open}\n" open_length)
    math(EXPR inner_start "${start} + ${open_length}")
    string(SUBSTRING "${text}" ${inner_start} -1 rest)
    string(FIND "${rest}" "${close}\n" stop)
    if(stop EQUAL -1)
      message(FATAL_ERROR "SDK header: \"${open}\" without \"${close}\"")
    endif()
    string(SUBSTRING "${rest}" 0 ${stop} inner)
    string(LENGTH "${close}\n" close_length)
    math(EXPR after_start "${stop} + ${close_length}")
    string(SUBSTRING "${rest}" ${after_start} -1 text)
    string(APPEND result "${before}")
    if(ARG_KEEP)
      string(APPEND result "${inner}")
    endif()
  endwhile()
  string(APPEND result "${text}")
  # A host block between two blank lines leaves one blank line.
  string(REPLACE "\n\n\n" "\n\n" result "${result}")
  set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Copies `source` (relative to the project) into the SDK view as
# tessary/`destination` and installs it there. INSTALL_ONLY: installed, but
# kept out of the view this tree builds with (paths kept for outside
# plug-ins only).
function(tessary_sdk_header source destination)
  cmake_parse_arguments(ARG "INSTALL_ONLY" "" "" ${ARGN})
  set(input ${PROJECT_SOURCE_DIR}/${source})
  set(output ${TESSARY_SDK_INCLUDE}/tessary/${destination})
  if(ARG_INSTALL_ONLY)
    set(output ${CMAKE_BINARY_DIR}/sdk/install-only/tessary/${destination})
  endif()
  file(READ ${input} text)
  _tessary_strip_blocks(text "#ifdef TESSARY_HOST" "#endif // TESSARY_HOST")
  _tessary_strip_blocks(text "#ifndef TESSARY_HOST" "#endif // !TESSARY_HOST" KEEP)
  if(text MATCHES "#ifn?def TESSARY_HOST")
    message(FATAL_ERROR "SDK header ${source}: a TESSARY_HOST block without its closing line")
  endif()
  # Rewritten only when it changes, so plug-ins rebuild only then.
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  if(NOT ARG_INSTALL_ONLY)
    set_property(GLOBAL APPEND PROPERTY TESSARY_SDK_HEADER_FILES ${output})
  endif()
  get_filename_component(dir ${destination} DIRECTORY)
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessary/${dir})
endfunction()

# Removes from the SDK view every file no tessary_sdk_header call wrote, so a
# header dropped from the set (or an older layout of the view) cannot shadow
# the current one.
function(tessary_sdk_prune)
  get_property(kept GLOBAL PROPERTY TESSARY_SDK_HEADER_FILES)
  file(GLOB_RECURSE present ${TESSARY_SDK_INCLUDE}/*)
  foreach(file ${present})
    if(NOT file IN_LIST kept)
      file(REMOVE ${file})
    endif()
  endforeach()
endfunction()
