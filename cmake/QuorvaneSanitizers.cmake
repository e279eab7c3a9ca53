# QUORVANE_SANITIZE: a list of sanitizers for every target, such as
# "address;undefined" or "thread". Undefined behaviour includes the
# conversion of an out-of-range double to an integer (float-cast-overflow),
# which GCC leaves out of "undefined". Every finding stops the run.
set(QUORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with: address, undefined, thread")
if(QUORVANE_SANITIZE)
  set(sanitizers ${QUORVANE_SANITIZE})
  if("undefined" IN_LIST sanitizers)
    list(APPEND sanitizers float-cast-overflow)
  endif()
  list(JOIN sanitizers "," joined)
  add_compile_options(-fsanitize=${joined} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${joined})
endif()
