# Compiles a file into the program as a byte array, so the shell reads nothing
# of its own from disk at run time.
#   tamri_embed(TARGET <lib> FILE <path> SYMBOL <c identifier>)
set(TAMRI_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(tamri_embed)
  cmake_parse_arguments(E "" "TARGET;FILE;SYMBOL" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${E_FILE} -DOUT=${out} -DSYMBOL=${E_SYMBOL} -P ${TAMRI_EMBED_SCRIPT}
    DEPENDS ${E_FILE} ${TAMRI_EMBED_SCRIPT}
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
