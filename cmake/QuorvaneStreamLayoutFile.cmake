# stream/stream-layout.json, what the Python and JavaScript packages read of
# a stream's state, carried where each reader takes it. A change to the JSON
# reconfigures the build and so rewrites what is written from it.
#
#   quorvane_write_stream_layout_values(JSON_FILE HEADER_FILE)
#     the values as C++ constants, for the test that checks them against the
#     library's headers and bytes;
#   quorvane_write_stream_layout_module(JSON_FILE MODULE_FILE)
#     the JSON as an ES module whose default export is the frozen object, for
#     the npm package (a JSON import needs import attributes, which node 18
#     and older bundlers lack).

set(_QUORVANE_STREAM_LAYOUT_NUMBERS longest_period period_at taken_at held_at header_bytes wave_bytes_per_sample
    seal_bytes)

function(_quorvane_read_stream_layout json_file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
  file(READ "${json_file}" layout)
  set(${out} "${layout}" PARENT_SCOPE)
endfunction()

function(quorvane_write_stream_layout_values json_file header_file)
  _quorvane_read_stream_layout("${json_file}" layout)
  string(JSON tag GET "${layout}" tag)
  if(NOT tag MATCHES "^0x[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${json_file}: the tag, \"${tag}\", is not a hexadecimal number 0x...")
  endif()
  string(JSON seal_tag GET "${layout}" seal_tag)
  if(NOT seal_tag MATCHES "^[A-Z]+$")
    message(FATAL_ERROR "${json_file}: the seal's tag, \"${seal_tag}\", is not capital letters")
  endif()
  set(lines "inline constexpr uint64_t tag = ${tag}ull;\n")
  string(APPEND lines "inline constexpr char seal_tag[] = \"${seal_tag}\";\n")
  foreach(name IN LISTS _QUORVANE_STREAM_LAYOUT_NUMBERS)
    string(JSON value GET "${layout}" ${name})
    if(NOT value MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${json_file}: ${name}, ${value}, is not a whole number")
    endif()
    string(APPEND lines "inline constexpr int64_t ${name} = ${value};\n")
  endforeach()
  file(CONFIGURE OUTPUT "${header_file}" CONTENT
"// Written by QuorvaneStreamLayoutFile.cmake from stream/stream-layout.json: change the values there.
#ifndef QUORVANE_TESTS_STREAM_LAYOUT_FILE_H
#define QUORVANE_TESTS_STREAM_LAYOUT_FILE_H

#include <cstdint>

namespace stream_layout_file {

@lines@
}  // namespace stream_layout_file

#endif
" @ONLY)
endfunction()

function(quorvane_write_stream_layout_module json_file module_file)
  _quorvane_read_stream_layout("${json_file}" layout)
  string(STRIP "${layout}" layout)
  file(CONFIGURE OUTPUT "${module_file}" CONTENT
"// Written by the wasm build from stream/stream-layout.json: change the values there.
export default Object.freeze(@layout@);
" @ONLY)
endfunction()
