# embed_resources(TARGET NAME FILE [NAME FILE ...])
# Compiles each FILE into TARGET as a byte array registered under NAME, so the program finds it
# by name at run time and needs no file beside it. The generated source lives in the build tree.
set(EMBED_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourceFile.cmake)

function(embed_resources target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "embed_resources(${target}): expected NAME FILE pairs, got: ${ARGN}")
  endif()
  while(pairs)
    list(POP_FRONT pairs name file)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(stem ${file} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}_${name}.cpp)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${generated} -DNAME=${name} -DORIGIN=${stem}
              -P ${EMBED_RESOURCE_SCRIPT}
      DEPENDS ${path} ${EMBED_RESOURCE_SCRIPT}
      COMMENT "Embedding ${file} as resource ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${generated})
  endwhile()
endfunction()
