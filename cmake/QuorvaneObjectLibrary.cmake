# The properties the object libraries share, set in one place. Their objects
# go into the shared libraries, so they are compiled position-independent;
# their names and inline functions are hidden, so that a shared library
# exports only what its export list names. NO_EXCEPTIONS adds -fno-exceptions
# -fno-rtti, for the code that neither throws nor asks a type at run time
# (the indicators, the math, the stream), which keeps it free of unwind
# tables and type information.
#
#   quorvane_object_library(TARGET [NO_EXCEPTIONS])
function(quorvane_object_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_EXCEPTIONS" "" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvane_object_library: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(arg_NO_EXCEPTIONS)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
endfunction()
