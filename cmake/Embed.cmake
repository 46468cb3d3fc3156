# vornhale_embed(<output.cpp> NAME FILE [NAME FILE ...])
# Writes a C++ source holding each file as a byte array, and the table of
# them by name (data only: src/platform/posix/resources.cpp searches it).
function(vornhale_embed out)
  set(args ${ARGN})
  set(files)
  set(pairs)
  while(args)
    list(POP_FRONT args name file)
    if(NOT IS_ABSOLUTE "${file}")
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    list(APPEND files ${file})
    list(APPEND pairs "${name}=${file}")
  endwhile()
  string(REPLACE ";" "|" pairs "${pairs}")
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${out}
    COMMAND ${CMAKE_COMMAND} "-DOUT=${CMAKE_CURRENT_BINARY_DIR}/${out}"
            "-DPAIRS=${pairs}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    COMMENT "Embedding resources in ${out}"
    VERBATIM)
endfunction()
