# Wayland clients speak each protocol through code that wayland-scanner generates from the
# protocol's XML description at build time.
#
# wayland_client_protocols(TARGET XML...) generates the client header and the code of each
# description into TARGET's build folder, adds them to TARGET's sources and puts the headers on
# its include path. WAYLAND_SCANNER names the scanner: the build machine's, in a cross build too.
function(wayland_client_protocols target)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}-protocols)
  foreach(xml IN LISTS ARGN)
    get_filename_component(protocol ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${generated}/${protocol}-client-protocol.h ${generated}/${protocol}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${generated}/${protocol}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${generated}/${protocol}-protocol.c
      DEPENDS ${xml}
      COMMENT "Generating the Wayland protocol ${protocol}"
      VERBATIM)
    target_sources(${target} PRIVATE ${generated}/${protocol}-client-protocol.h ${generated}/${protocol}-protocol.c)
  endforeach()
  target_include_directories(${target} PRIVATE ${generated})
endfunction()
