# The package's tests, in node (18 or later, Debian's nodejs): its values
# against the native build's bits, which the dev build's platform comparison
# program writes (QUORVANE_NATIVE_COMPARISON, as for every cross target), and
# its stream states against the native stream library's, through the Python
# package on the dev build. The example page's test (examples/web/) opens the
# page in Debian's headless Chromium.
find_program(QUORVANE_NODE NAMES node nodejs REQUIRED)
find_program(QUORVANE_NPM NAMES npm REQUIRED)
find_program(QUORVANE_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(QUORVANE_NATIVE_STREAM_LIBRARY "${PROJECT_SOURCE_DIR}/build/dev/libQuorvaneStream.so" CACHE FILEPATH
    "The stream library of a native build, to compare stream states with")
if(NOT QUORVANE_NATIVE_COMPARISON)
  message(FATAL_ERROR "The WebAssembly tests compare with a native build: set QUORVANE_NATIVE_COMPARISON "
                      "(the wasm preset sets the dev build's, so build dev first)")
endif()

add_test(NAME wasm_module_instructions
         COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/tests/check-module-instructions.sh" "${QUORVANE_WASM_OBJDUMP}"
                 "${QUORVANE_WASM_DIST}/quorvane-simd128.wasm" "${QUORVANE_WASM_DIST}/quorvane-scalar.wasm")

set(results "${CMAKE_CURRENT_BINARY_DIR}/native-results.txt")
add_test(NAME native_results COMMAND "${QUORVANE_NATIVE_COMPARISON}" write "${results}")
set_tests_properties(native_results PROPERTIES FIXTURES_SETUP native_results)

set(QUORVANE_WEB_TEST_ENVIRONMENT
    "QUORVANE_NATIVE_RESULTS=${results}"
    "QUORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "QUORVANE_PYTHON=${QUORVANE_TEST_PYTHON}"
    "QUORVANE_NATIVE_STREAM_LIBRARY=${QUORVANE_NATIVE_STREAM_LIBRARY}"
    "QUORVANE_NPM=${QUORVANE_NPM}"
    "QUORVANE_WEB_BUILD=${CMAKE_CURRENT_BINARY_DIR}")

# node --test takes the files themselves: how it reads a folder differs
# between node versions.
file(GLOB QUORVANE_WEB_TEST_FILES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.test.mjs")
add_test(NAME web_package COMMAND "${QUORVANE_NODE}" --test ${QUORVANE_WEB_TEST_FILES})
set_tests_properties(web_package PROPERTIES FIXTURES_REQUIRED native_results
                     ENVIRONMENT "${QUORVANE_WEB_TEST_ENVIRONMENT}")

add_test(NAME web_example_page
         COMMAND "${QUORVANE_NODE}" --test "${PROJECT_SOURCE_DIR}/examples/web/tests/page.test.mjs")
set_tests_properties(web_example_page PROPERTIES FIXTURES_REQUIRED native_results
                     ENVIRONMENT "${QUORVANE_WEB_TEST_ENVIRONMENT}")
