# quorvex_embed(<target> <input> <symbol>): compiles the bytes of <input> into <target>, declared in
# C++ as
#   namespace quorvex::embedded { extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size; }
# The file is read again whenever it changes. Run as a script (-P) it writes one such source.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}.\n#include <cstddef>\nnamespace quorvex::embedded {\n"
       "extern const unsigned char ${SYMBOL}[] = {\n${bytes}0x00};\n"
       "extern const std::size_t ${SYMBOL}_size = ${size};\n}\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(QUORVEX_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
function(quorvex_embed target input symbol)
  set(out "${CMAKE_BINARY_DIR}/generated/embed/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${out}" "-DSYMBOL=${symbol}" -P "${QUORVEX_EMBED_SCRIPT}"
    DEPENDS "${input}" "${QUORVEX_EMBED_SCRIPT}"
    COMMENT "Embedding ${input}"
    VERBATIM)
  # An object library of its own, so the generating rule lives where the source is used.
  add_library(quorvex_embed_${symbol} OBJECT "${out}")
  target_link_libraries(${target} PRIVATE quorvex_embed_${symbol})
endfunction()
