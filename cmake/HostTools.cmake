# Programs that a cross build runs on the build machine itself: the icon encoders while it builds
# (icon_ico for Windows, icon_png for Linux, whose tests also name icon_ico), and x_close while it
# tests (the tests' X client, run
# beside the X server rather than under the target's emulator). They come from a build of this
# project for the build machine, with the build machine's compiler, inside the cross build's tree
# (host/); they are imported here under their own names, so that custom commands and tests name
# them as in a native build, and a cross build defines no target of those names itself.
set(ARRAYS_HOST_BUILD ${CMAKE_BINARY_DIR}/host)
if(WIN32)
  set(host_tools icon_ico)
else()
  set(host_tools icon_png icon_ico)
endif()
if(ARRAYS_TESTS)
  list(APPEND host_tools x_close)
endif()

if(NOT EXISTS ${ARRAYS_HOST_BUILD}/CMakeCache.txt)
  message(STATUS "Configuring the build machine's tools in ${ARRAYS_HOST_BUILD}")
  # Nothing of the cross toolchain may reach it, through the environment either.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CC --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
            --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR
            ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${ARRAYS_HOST_BUILD} -G ${CMAKE_GENERATOR}
            -DCMAKE_BUILD_TYPE=Release -DARRAYS_HOST_TOOLS_ONLY=ON -DARRAYS_TESTS=${ARRAYS_TESTS} -DARRAYS_BENCH=OFF
    RESULT_VARIABLE failed
    OUTPUT_QUIET)
  if(failed)
    file(REMOVE ${ARRAYS_HOST_BUILD}/CMakeCache.txt)
    message(FATAL_ERROR "Cannot configure the build machine's tools in ${ARRAYS_HOST_BUILD}")
  endif()
endif()

set(host_tool_files)
foreach(tool IN LISTS host_tools)
  set(path ${ARRAYS_HOST_BUILD}/${CMAKE_INSTALL_BINDIR}/${tool})  # every program in bin/, as here
  list(APPEND host_tool_files ${path})
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()

# Brought up to date on every build (a quick no-op when nothing changed); what depends on a tool
# is remade only when the tool itself changed.
add_custom_target(host_tools
  COMMAND ${CMAKE_COMMAND} --build ${ARRAYS_HOST_BUILD} --target ${host_tools}
  BYPRODUCTS ${host_tool_files}
  COMMENT "Building the build machine's tools: ${host_tools}"
  VERBATIM)
